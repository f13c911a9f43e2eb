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
source scripts/card_sim.sh

scratch="$(mktemp -d)"
walk_pid=""
card_sim_pid=""
trap 'exec 3>&-; [ -n "$walk_pid" ] && kill "$walk_pid" 2>/dev/null
      [ -n "$card_sim_pid" ] && kill "$card_sim_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$scratch"' EXIT
# The card's lines (one per request served) go to a file, which is never read after READY.
start_card_sim "$scratch/sim.out" "$sim" modbus-relay --port 0 || exit 1
port="$card_sim_ready"

rss() { awk '/^VmRSS/ {printf "%.1f MB", $2 / 1024}' "/proc/$card_sim_pid/status"; }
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
