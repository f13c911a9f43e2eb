# shellcheck shell=bash
# Sourced by the scripts that run velquor-card-sim beside the program they measure or photograph:
#
#   source scripts/card_sim.sh
#   start_card_sim OUT COMMAND [ARGS...] || exit 1
#   ... "$card_sim_ready" is what followed READY: the TCP port, or the pseudo-terminal ...
#   stop_card_sim
#
# start_card_sim runs COMMAND (velquor-card-sim, or an unpacked copy of it) with its standard
# output in the file OUT and its standard error in OUT.err, and its standard input a FIFO (OUT.in)
# held open on descriptor 3: the simulator runs until that closes, as on Ctrl-D. It waits up to
# 10 s for the READY line and sets card_sim_pid and card_sim_ready; when no READY comes it shows
# what the simulator said and fails. stop_card_sim closes descriptor 3 and waits for the simulator
# to end. Removing OUT and its companions is the caller's.

start_card_sim() {
  local out="$1"
  shift
  rm -f "$out.in"
  mkfifo "$out.in"
  "$@" <"$out.in" >"$out" 2>"$out.err" &
  card_sim_pid=$!
  exec 3>"$out.in"
  card_sim_ready=""
  local _
  for _ in $(seq 100); do
    card_sim_ready="$(sed -n 's/^READY //p' "$out" | head -n 1)"
    [ -n "$card_sim_ready" ] && return 0
    kill -0 "$card_sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "velquor-card-sim did not get ready: $(cat "$out" "$out.err")" >&2
  return 1
}

stop_card_sim() {
  exec 3>&-
  wait "$card_sim_pid"
}
