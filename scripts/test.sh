#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite:
#   1. the normal build and every test;
#   2. the UI-free tests again under AddressSanitizer and UndefinedBehaviorSanitizer (with the
#      float-to-integer overflow check, which catches a huge typed time-out wrapping into a short one);
#   3. the worker tests and the window's RTU operations under ThreadSanitizer;
#   4. the program built without its serial-port component, and that build's RTU tests;
#   5. the three Debian packages, built with Debian's hardening flags in a build of their own: each
#      checked by lintian (no error, no warning), validated, unpacked and run (the self-test);
#   6. every parser's fuzz target for 30 s from its seed corpus (clang, libFuzzer).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1

echo "== build and test"
scripts/build.sh build -DVELQUOR_BUILD_APP=ON -DVELQUOR_BUILD_TESTS=ON -DVELQUOR_BUILD_BENCH=ON \
  -DVELQUOR_WITH_SERIALPORT=ON -DVELQUOR_SANITIZE=
ctest --test-dir build --timeout 300 -j 2

echo "== UI-free tests under AddressSanitizer + UndefinedBehaviorSanitizer"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug \
  -DVELQUOR_SANITIZE=address,undefined,float-cast-overflow \
  -DVELQUOR_BUILD_APP=OFF -DVELQUOR_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --timeout 300 -j 2

echo "== worker tests and the RTU operations of the window under ThreadSanitizer"
# Only suites whose threads are ours: the window's other tests run Qt's internal thread pool,
# which is not built with the sanitizer and reports races of its own.
scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=Debug -DVELQUOR_SANITIZE=thread \
  -DVELQUOR_BUILD_BENCH=OFF
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
  ctest --test-dir build-tsan --timeout 300 -j 2 \
  -R '^(Sequence|Manual|Baud|Codes|Shared|EventChannel|StopSignal|DrainLimit|app\.RtuOperations)|(^|/)(Tcp(Sequence|Manual)[A-Za-z]*Test|InputWorkerTest)\.'

echo "== without the serial-port component"
scripts/build.sh build-noserial -DVELQUOR_WITH_SERIALPORT=OFF -DVELQUOR_BUILD_BENCH=OFF
ctest --test-dir build-noserial --timeout 300 -j 2 -R 'SerialPortComponent|MissingSerial'

echo "== Debian packages"
scripts/check_package.sh build-deb

echo "== fuzz targets of the parsers, 30 s each"
scripts/fuzz.sh 30
