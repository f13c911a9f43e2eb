#!/usr/bin/env bash
# Two figures of the real window under a virtual X display: the time from process start to the
# first event-pump pass, and the CPU the window uses while it sits idle.
# Usage: scripts/measure_window.sh [BUILD_DIR]   (default build; needs Xvfb)
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
cmake -S . -B "$dir" -G Ninja >/dev/null
cmake --build "$dir" --target velquor-window-probe -j 2 >/dev/null
probe="$dir/app/velquor-window-probe"

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1600x1000x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 1

echo "start to first pump pass (ms):"
for i in 1 2 3 4 5 6 7 8; do
  start=$(date +%s%3N)
  out=$(DISPLAY=$display timeout 20 "$probe" --first-pass 2>/dev/null)
  echo "  run $i: $(( ${out##* } - start ))"
done

DISPLAY=$display "$probe" --idle >/dev/null 2>&1 &
pid=$!
sleep 5
t0=$(awk '{print $14+$15}' "/proc/$pid/stat")
sleep 20
t1=$(awk '{print $14+$15}' "/proc/$pid/stat")
kill "$pid"
wait "$pid" 2>/dev/null || true
awk -v t="$((t1 - t0))" -v hz="$(getconf CLK_TCK)" \
  'BEGIN { printf "idle CPU over 20 s: %d ticks = %.2f %% of one core\n", t, t / hz / 20 * 100 }'
