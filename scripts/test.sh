#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite: the normal build, then the
# core tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

export QT_QPA_PLATFORM=offscreen

echo "== build and test (RelWithDebInfo)"
scripts/build.sh build
ctest --test-dir build --output-on-failure --timeout 300 -j 2

echo "== core tests under AddressSanitizer + UndefinedBehaviorSanitizer"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DVELQUOR_SANITIZE=address,undefined \
  -DVELQUOR_BUILD_APP=OFF -DVELQUOR_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure --timeout 300 -j 2
