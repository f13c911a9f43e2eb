#!/usr/bin/env bash
# Wall time of a whole `velquor-cli rtu walk` run, start to exit, over three simulated cards served
# by velquor-card-sim on a pseudo-terminal: one cycle, pause 0, ten runs, their median.
# Usage: scripts/measure_cli_walk.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
sim="$build/sim/velquor-card-sim"
cli="$build/cli/velquor-cli"

scratch="$(mktemp -d)"
out="$scratch/sim.out"
# The simulator runs until its standard input ends: this script holds a FIFO open as that input.
mkfifo "$scratch/input"
"$sim" rtu --ids 1,2,3 <"$scratch/input" >"$out" &
sim_pid=$!
exec 3>"$scratch/input"
trap 'exec 3>&-; kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; rm -rf "$scratch"' EXIT
pty=""
for _ in $(seq 100); do
  pty="$(sed -n 's/^READY //p' "$out" | head -n 1)"
  [ -n "$pty" ] && break
  sleep 0.1
done
if [ -z "$pty" ]; then
  echo "measure_cli_walk: velquor-card-sim did not get ready" >&2
  exit 1
fi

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
