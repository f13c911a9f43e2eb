#!/usr/bin/env bash
# Sets up the machine, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# A build tree of its own, so that it never changes the options of the test build.
scripts/build.sh build-run -DVELQUOR_BUILD_TESTS=OFF -DVELQUOR_BUILD_BENCH=OFF
exec build-run/app/velquor-communication-tester "$@"
