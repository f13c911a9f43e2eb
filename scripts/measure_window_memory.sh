#!/usr/bin/env bash
# Resident memory of the real window during a long pause-0 Ethernet relay walk on a simulated
# Modbus TCP card (velquor-card-sim on 127.0.0.1), every 20 s; then a SIGTERM closes the window as
# its close button would. The window is the tests' signal harness (the program's window, starting
# the walk itself), on the offscreen platform.
# Usage: scripts/measure_window_memory.sh [BUILD_DIR] [SECONDS]   (default: build, 240)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
seconds="${2:-240}"
sim="$build/sim/velquor-card-sim"
window="$build/tests/app/window_signal_harness"
source scripts/card_sim.sh

scratch="$(mktemp -d)"
out="$scratch/sim.out"
window_pid=""
card_sim_pid=""
trap '[ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null; exec 3>&-
      [ -n "$card_sim_pid" ] && kill "$card_sim_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$scratch"' EXIT
start_card_sim "$out" "$sim" modbus-relay --port 0 || exit 1
port="$card_sim_ready"

QT_QPA_PLATFORM=offscreen "$window" --tcp modbus 127.0.0.1 "$port" --pause-ms 0 >/dev/null 2>&1 &
window_pid=$!
for t in $(seq 20 20 "$seconds"); do
  sleep 20
  echo "after ${t} s: $(awk '/VmRSS/ {print $2}' "/proc/$window_pid/status") kB resident"
done
kill -TERM "$window_pid"
wait "$window_pid"
window_pid=""
# One line per request served, after three lines of greeting.
echo "requests served: $(( $(wc -l <"$out") - 3 ))"
