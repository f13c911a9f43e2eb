#!/usr/bin/env bash
# Wall time of a whole `velquor-cli rtu walk` run, start to exit, over three simulated cards served
# by velquor-card-sim on a pseudo-terminal: one cycle, pause 0, ten runs, their median.
# Usage: scripts/measure_cli_walk.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
sim="$build/sim/velquor-card-sim"
cli="$build/cli/velquor-cli"
source scripts/card_sim.sh

scratch="$(mktemp -d)"
card_sim_pid=""
trap 'exec 3>&-; [ -n "$card_sim_pid" ] && kill "$card_sim_pid" 2>/dev/null
      wait 2>/dev/null; rm -rf "$scratch"' EXIT
start_card_sim "$scratch/sim.out" "$sim" rtu --ids 1,2,3 || exit 1
pty="$card_sim_ready"

command=("$cli" rtu walk --port "$pty" --ids 1,2,3 --cycles 1 --pause-ms 0)
echo "command: ${command[*]}"
times=()
for run in $(seq 10); do
  start=$(date +%s%N)
  "${command[@]}" >/dev/null
  end=$(date +%s%N)
  times+=("$(( (end - start) / 1000000 ))")
  echo "run $run: ${times[-1]} ms"
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "median of 10: $(( (sorted[4] + sorted[5]) / 2 )) ms"
