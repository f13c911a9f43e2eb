#!/usr/bin/env bash
# The self-test's run time, headless: from process start to the report file written (its
# modification time), and to the process's exit, over five runs; every run must pass.
# Usage: scripts/measure_selftest.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
cmake -S . -B "$dir" -G Ninja >/dev/null
cmake --build "$dir" --target velquor-communication-tester -j 2 >/dev/null
program="$dir/app/velquor-communication-tester"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
echo "self-test run (ms): report written, process ended"
for i in 1 2 3 4 5; do
  report="$scratch/report-$i.json"
  start=$(date +%s%N)
  QT_QPA_PLATFORM=offscreen "$program" --self-test "$report" 2>/dev/null
  ended=$(date +%s%N)
  written=$(stat -c %.9Y "$report" | tr -d .)
  grep -qx '  "result": "PASS",' "$report"
  echo "run $i: $(((written - start) / 1000000)) $(((ended - start) / 1000000))"
done
