#!/usr/bin/env bash
# The transports side by side with libmodbus, as the benchmarks' ratio tables give them: once on
# the machine as it is, then with every thread of the benchmark on CPU 0 together with a busy loop
# (a CPU hog sharing the core with both client and card). Only the ratio tables are printed.
# Usage: scripts/compare_transports.sh [BUILD_DIR] [ROUNDS]   (defaults: build, 7)
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
rounds="${2:-7}"
cmake -S . -B "$dir" -G Ninja >/dev/null
cmake --build "$dir" --target velquor_net_bench velquor_rtu_bench -j 2 >/dev/null
benches=("$dir/bench/net/velquor_net_bench" "$dir/bench/rtu/velquor_rtu_bench")

tables() {
  for bench in "${benches[@]}"; do
    "$@" "$bench" --rounds="$rounds" --benchmark_filter='WriteVerify|StatusRoundTrip|Fc15' \
      2>/dev/null | sed -n '/^case (median of rounds)/,$p'
    echo
  done
}

echo "== as the machine is"
tables env

echo "== every thread on CPU 0, with a busy loop on CPU 0"
taskset -c 0 sh -c 'while :; do :; done' &
hog=$!
trap 'kill "$hog" 2>/dev/null || true' EXIT
tables taskset -c 0
