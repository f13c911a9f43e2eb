#!/usr/bin/env bash
# Memory of velquor-card-sim over a long session: a simulated Modbus TCP relay card served to
# `velquor-cli eth walk --cycles 0 --pause-ms 0` for SECONDS, the card's resident memory (VmRSS)
# after 5 s and at the end, and how many relay steps the walk made.
# Usage: scripts/measure_card_sim_memory.sh [BUILD_DIR] [SECONDS]   (defaults: build, 90)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
seconds="${2:-90}"
sim="$build/sim/velquor-card-sim"
cli="$build/cli/velquor-cli"

scratch="$(mktemp -d)"
# The simulator runs until its standard input ends: this script holds a FIFO open as that input.
# Of its output only the READY line is read; the reader then goes away, and the card goes on
# serving without a trace (a pipe kept open but not read would stall it instead).
mkfifo "$scratch/input" "$scratch/output"
"$sim" modbus-relay --port 0 <"$scratch/input" >"$scratch/output" &
sim_pid=$!
exec 3>"$scratch/input"
walk_pid=""
trap 'exec 3>&-; [ -n "$walk_pid" ] && kill "$walk_pid" 2>/dev/null; kill "$sim_pid" 2>/dev/null
      wait 2>/dev/null; rm -rf "$scratch"' EXIT
port="$(timeout 10 head -n 1 "$scratch/output" | sed -n 's/^READY //p')"
if [ -z "$port" ]; then
  echo "measure_card_sim_memory: velquor-card-sim did not get ready" >&2
  exit 1
fi

rss() { awk '/^VmRSS/ {printf "%.1f MB", $2 / 1024}' "/proc/$sim_pid/status"; }
command=("$cli" eth walk --protocol modbus --host 127.0.0.1 --port "$port" --cycles 0
         --pause-ms 0 --json)
echo "command: ${command[*]}"
"${command[@]}" >"$scratch/walk.json" 2>/dev/null &
walk_pid=$!
sleep 5
echo "velquor-card-sim after 5 s: $(rss)"
sleep "$((seconds - 5))"
echo "velquor-card-sim after $seconds s: $(rss)"
kill -INT "$walk_pid"
wait "$walk_pid" || true
walk_pid=""
echo "relay steps walked: $(grep -c '"event": "tcp_relay"' "$scratch/walk.json")"
