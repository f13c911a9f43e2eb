#!/usr/bin/env bash
# Sets up the machine, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build -DVELQUOR_BUILD_TESTS=OFF -DVELQUOR_BUILD_BENCH=OFF
exec build/app/velquor-communication-tester "$@"
