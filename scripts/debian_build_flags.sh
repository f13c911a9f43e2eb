#!/usr/bin/env bash
# Prints, one per line, the CMake options that build the way Debian builds its own packages: the
# flags of dpkg-buildflags with every hardening feature (bind-now included). CMake has no variable
# for the preprocessor's flags (_FORTIFY_SOURCE), so they go with the compiler's, as Debian's tools
# do. The test command's normal build and the package check use the same options, so the packages
# are made of the very programs the tests ran.
set -euo pipefail
cd "$(dirname "$0")/.."
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
printf '%s\n' "-DCMAKE_CXX_FLAGS=$CPPFLAGS $CXXFLAGS" "-DCMAKE_EXE_LINKER_FLAGS=$LDFLAGS"
