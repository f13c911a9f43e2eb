#!/bin/sh
# The wineserver Wine starts for a program (wine_env.sh names this script in WINESERVER), with its
# own messages in wineserver.log of the prefix rather than in the output of whoever started it:
# Debian's wineserver lists every object still alive when it ends, thousands of lines that say
# nothing about the programs under test.
set -e
prefix=${WINEPREFIX:-$HOME/.wine}
mkdir -p "$prefix"
exec /usr/bin/wineserver "$@" 2>>"$prefix/wineserver.log"
