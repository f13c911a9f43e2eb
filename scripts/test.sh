#!/usr/bin/env bash
# Sets up the machine, builds everything and runs the whole test suite:
#   1. the normal build and every test;
#   2. the UI-free tests (the test report's PDF among them) and the window's operations against
#      simulated cards again, on Qt's own I/O classes (the path other platforms take), under
#      AddressSanitizer and UndefinedBehaviorSanitizer (with the float-to-integer overflow check,
#      which catches a huge typed time-out wrapping into a short one);
#   3. the tests labelled "threads" (workers, drains, the window's RTU operations) under
#      ThreadSanitizer;
#   4. the program built without its serial-port component, and that build's RTU tests;
#   5. the three Debian packages, built with Debian's hardening flags in a build of their own: each
#      checked by lintian (no error, no warning), validated, unpacked and run (the self-test);
#   6. the Windows pass (scripts/windows/test.sh): the programs cross-built for 64-bit Windows, their
#      tests under Wine, the installer installed, run and uninstalled under Wine;
#   7. every parser's fuzz target for 30 s from its seed corpus (clang, libFuzzer).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1
# Most tests spend their time waiting on simulated cards rather than computing: with twice as many
# tests as processors at a time the processors stay busy. Under a sanitizer a test computes more
# and starts slower, so one more than the processors.
tests_at_once=$(( $(nproc) * 2 ))
sanitized_tests_at_once=$(( $(nproc) + 1 ))

echo "== build and test"
# With Debian's flags, so the package step packs the very programs these tests ran.
mapfile -t debian_flags < <(scripts/debian_build_flags.sh)
scripts/build.sh build "${debian_flags[@]}" -DVELQUOR_BUILD_APP=ON -DVELQUOR_BUILD_TESTS=ON \
  -DVELQUOR_BUILD_BENCH=ON -DVELQUOR_WITH_SERIALPORT=ON -DVELQUOR_SANITIZE=
ctest --test-dir build --timeout 300 -j "$tests_at_once"

echo "== on Qt's own I/O classes, under AddressSanitizer + UndefinedBehaviorSanitizer"
# The traffic through QSerialPort and QTcpSocket, the path every other platform takes (Windows, the
# program's home): the UI-free tests and the window's operations against simulated cards.
# Line tables are all a sanitizer's report needs to name files and lines, and they build faster
# than full debug information.
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DVELQUOR_QT_IO=ON -DVELQUOR_SANITIZE=address,undefined,float-cast-overflow \
  -DVELQUOR_BUILD_BENCH=OFF -- \
  velquor_common_tests velquor_rtu_tests velquor_net_tests velquor_commands_tests \
  velquor_procedures_tests velquor_tools_tests velquor_cli_tests velquor_packaging_tests \
  velquor_resolver_tests velquor_report_tests velquor_app_tests
# Left out: the simulator's out-of-descriptors test. Out of descriptors, the sanitizer's own check
# of a vtable (it needs a pipe to probe memory) fails and reports an "invalid vptr" that is not.
# intercept_tls_get_addr=0: GCC 12's sanitizer runtime takes a thread-local block that glibc
# allocated for a library loaded at run time (libjpeg, behind Qt's PDF writer) for a pre-2.25 glibc
# block whenever it happens to lie 16 bytes past a page boundary, reads the allocator's chunk header
# as that block's address and length, and the leak checker then dies scanning the nonsense range at
# exit (google/sanitizers#1322; newer runtimes ask their allocator). Without the interception the
# checker still finds every leak: those blocks are ordinary heap chunks, reached from the thread's
# own TLS.
ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --timeout 300 -j "$sanitized_tests_at_once" \
  -L '^(common|rtu|net|resolver|commands|procedures|tools|cli|packaging|report|device|threads)$' \
  -E 'OutOfDescriptors'

echo "== the tests with threads of our own, under ThreadSanitizer"
scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DVELQUOR_SANITIZE=thread -DVELQUOR_BUILD_BENCH=OFF -- \
  velquor_procedures_tests velquor_rtu_tests velquor_app_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
  ctest --test-dir build-tsan --timeout 300 -j "$sanitized_tests_at_once" -L '^threads$'

echo "== without the serial-port component"
# Unoptimised and without debug information: this build shows that the program builds without the
# component and says what it lacks, which needs neither.
scripts/build.sh build-noserial -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
  -DVELQUOR_WITH_SERIALPORT=OFF -DVELQUOR_BUILD_BENCH=OFF -- \
  velquor_rtu_tests velquor_cli_tests velquor_app_tests
ctest --test-dir build-noserial --timeout 300 -j 2 -R 'SerialPortComponent|MissingSerial'

echo "== Debian packages"
scripts/check_package.sh build

echo "== Windows: cross-built, tested and installed under Wine"
# After the Debian packages: the installer lands beside them, in build/package.
scripts/windows/test.sh build-windows

echo "== fuzz targets of the parsers, 30 s each"
scripts/fuzz.sh 30
