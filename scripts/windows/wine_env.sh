# Sourced: the environment a Windows program of the build folder needs under Wine.
# Usage: source scripts/windows/wine_env.sh BUILD_DIR QT_PREFIX
#   WINEPREFIX  the build's own (never one another job uses: one wineserver serves a prefix)
#   WINEPATH    where Windows looks for DLLs after the program's folder: Qt's and MinGW's
#   WINEDEBUG   Wine's own messages off, so the tests' output is the programs' own
#   WINEDLLOVERRIDES  see below
#   WINESERVER  the wineserver Wine starts, its messages kept in the prefix (wineserver_logged.sh)
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
export WINEPREFIX=${WINEPREFIX:-$1/wine}
export WINEDEBUG=${WINEDEBUG:--all}
WINESERVER=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/wineserver_logged.sh
export WINESERVER
# No .NET or browser engine to offer, and no menu entries or icons for this machine's own desktop
# (Wine's menu builder would copy every Start menu entry into the user's home).
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
WINEPATH="$(windows_path "$2/bin")"
for mingw_dll_dir in /usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/lib; do
  WINEPATH="$WINEPATH;$(windows_path "$mingw_dll_dir")"
done
export WINEPATH
unset mingw_dll_dir
# Wine hands no QT_* variable to a Windows program, only the WINE-prefixed names, without the
# prefix: the programs draw on Qt's offscreen platform, as on Linux without a display.
export WINEQT_QPA_PLATFORM=${WINEQT_QPA_PLATFORM:-offscreen}
