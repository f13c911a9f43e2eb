#!/usr/bin/env bash
# Builds the program for 64-bit Windows on Debian: the packages it needs, Qt (cross-built once and
# kept in a cache folder, see build_qt.sh), GoogleTest, then the programs, their tests, the
# installer (NSIS) and a ZIP of the same folder, both copied to build/package beside the Debian
# packages.
# Usage: scripts/windows/build.sh [BUILD_DIR] [extra cmake options...]   (default: build-windows)
# Environment: VELQUOR_WINDOWS_CACHE, VELQUOR_QT_JOBS (see build_qt.sh), VELQUOR_JOBS (default:
# the number of processors). No Windows program runs here: scripts/windows/test.sh runs them.
set -euo pipefail
cd "$(dirname "$0")/../.."
source=$PWD
dir=${1:-build-windows}
[ $# -gt 0 ] && shift
jobs=${VELQUOR_JOBS:-$(nproc)}
started=$(date +%s)

# The host's own packages (CMake, Qt's host tools, GoogleTest's sources, ImageMagick), then MinGW's.
scripts/setup.sh
scripts/windows/setup.sh
qt_prefix=$(scripts/windows/build_qt.sh)
# A build folder made with another Qt starts again: CMake keeps the toolchain of a folder's first
# configuration.
if [ -f "$dir/CMakeCache.txt" ] && [ "$(cat "$dir/velquor-qt-prefix.txt" 2>/dev/null)" != "$qt_prefix" ]; then
  echo "windows build: $dir was made with another Qt; starting it again"
  rm -rf "$dir"
fi
mkdir -p "$dir"
dir=$(realpath "$dir")
printf '%s\n' "$qt_prefix" > "$dir/velquor-qt-prefix.txt"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# GoogleTest for Windows from Debian's sources of it, installed inside the build folder.
gtest="$dir/googletest"
if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$dir/googletest-build" -G Ninja "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/velquor/mingw64-toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
  cmake --build "$dir/googletest-build" -j "$jobs" >/dev/null
  cmake --install "$dir/googletest-build" >/dev/null
fi

# The tests run under Wine in the jail, Wine given as the emulator CTest puts before them.
cmake -S "$source" -B "$dir" -G Ninja "${launcher[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$source/scripts/windows/wine_jail.sh;wine" \
  -DCMAKE_BUILD_TYPE=Release -DGTest_DIR="$gtest/lib/cmake/GTest" \
  -DVELQUOR_QT_IO=ON -DVELQUOR_BUILD_APP=ON -DVELQUOR_BUILD_TESTS=ON -DVELQUOR_BUILD_BENCH=OFF \
  -DVELQUOR_WITH_SERIALPORT=ON "$@" >/dev/null
cmake --build "$dir" -j "$jobs"

# The installer and the portable folder, beside the Debian packages.
rm -rf "$dir/package"
cpack --config "$dir/CPackConfig.cmake" -G "NSIS;ZIP" -B "$dir/package" >/dev/null
mkdir -p build/package
cp "$dir"/package/*.exe "$dir"/package/*.zip build/package/
echo "windows build: $(cd build/package && ls ./*.exe ./*.zip | tr '\n' ' ')in build/package," \
  "$(($(date +%s) - started)) s"
