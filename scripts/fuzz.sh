#!/usr/bin/env bash
# Builds the parsers' fuzz targets (clang's libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-fuzz) and runs each one from its seed corpus for a bounded
# time. Usage: scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 30)
# The corpus is copied to a scratch folder first, so a run never writes into the tree. A crash or a
# broken property fails the run; the log then shows the reason and the input that caused it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"

CC=clang CXX=clang++ scripts/build.sh build-fuzz -DVELQUOR_BUILD_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# One target from a copy of its seeds; its outcome lands in $work/result.
run_target() {
  local name="$1" seeds="fuzz/corpus/$1/" work="$scratch/$1"
  mkdir -p "$work/corpus" "$work/found"
  cp "$seeds"* "$work/corpus/"
  # -timeout: an input that takes longer than this is a hang, and fails like a crash (generous:
  # a shared CI machine can stall a process for seconds).
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "build-fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
      -artifact_prefix="$work/found/" "$work/corpus" >"$work/log" 2>&1; then
    echo ok >"$work/result"
  else
    echo FAILED >"$work/result"
  fi
}

# The targets run side by side, one per processor, so the step takes its seconds per target times
# the targets over the processors.
names=()
for seeds in fuzz/corpus/*/; do names+=("$(basename "$seeds")"); done
jobs_max="$(nproc)"
for name in "${names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
  run_target "$name" &
done
wait

failed=()
for name in "${names[@]}"; do
  work="$scratch/$name"
  result="$(cat "$work/result" 2>/dev/null || echo FAILED)"
  [ "$result" = ok ] || failed+=("$name")
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log")"
  echo "fuzz_$name: $result, ${runs:-?} executions in ${seconds} s, ${rate:-?} per second"
  if [ "$result" != ok ]; then
    grep -v -e '^#[0-9]' "$work/log" | tail -n 60
    for input in "$work"/found/*; do
      [ -e "$input" ] || continue
      echo "-- input $(basename "$input") ($(stat -c %s "$input") bytes), hex:"
      od -An -tx1 -v "$input"
    done
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failed: ${failed[*]}"
  exit 1
fi
