#!/usr/bin/env bash
# The RTU path of the Windows programs, end to end: the Linux velquor-card-sim plays a bus of relay
# cards on a pseudo-terminal, Wine maps that terminal to COM ports of this job's own prefix, and the
# Windows velquor-cli.exe and the window (velquor-window-probe.exe, the real window with its port
# list cut to the one given) drive the cards through the program's Win32 serial port. Each case is
# judged by the simulator's own account of its cards, prints one line, and any failure makes the
# exit status 1. Two cases beside the bus check what the Windows programs meet around it: a walk's
# PDF report drawn with the program's own fonts, and a self-test report at a Unicode path.
#
# Usage: scripts/windows/rtu_end_to_end.sh BUILD_DIR
#   BUILD_DIR         the Windows build folder (velquor-cli.exe in BUILD_DIR/cli)
# Environment:
#   VELQUOR_CARD_SIM  the Linux velquor-card-sim (default: build/sim/velquor-card-sim, built into
#                     build-card-sim when missing)
#   WINEPREFIX        this job's own prefix (default: BUILD_DIR/wine); never one another job uses
#
# Every Wine process runs in a private mount namespace where every /dev/ttyS* is /dev/null: Wine
# maps COM1 to /dev/ttyS0, which may be the machine's console, and no case may reach a real port.
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD
build=$(realpath "${1:?usage: rtu_end_to_end.sh BUILD_DIR}")
cli="$build/cli/velquor-cli.exe"
window_probe="$build/app/velquor-window-probe.exe"
[ -f "$cli" ] || { echo "rtu_end_to_end: no $cli" >&2; exit 2; }

card_sim=${VELQUOR_CARD_SIM:-$source_dir/build/sim/velquor-card-sim}
if [ ! -x "$card_sim" ]; then
  scripts/build.sh build-card-sim -DVELQUOR_BUILD_APP=OFF -DVELQUOR_BUILD_TESTS=OFF \
    -DVELQUOR_BUILD_BENCH=OFF -- velquor-card-sim >/dev/null
  card_sim=$source_dir/build-card-sim/sim/velquor-card-sim
fi

# Qt's DLLs come from the prefix the build was configured with, MinGW's from the compiler.
qt_dir=$(sed -n 's/^Qt6_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")
qt_prefix=$(realpath "$qt_dir/../../..")
source scripts/windows/wine_env.sh "$build" "$qt_prefix"
export QT_QPA_PLATFORM=offscreen

# Runs a Windows program under Wine in the namespace, bounded by `timeout`.
jailed_wine() {
  local limit=$1
  shift
  timeout -k 5 "$limit" "$source_dir/scripts/windows/wine_jail.sh" wine "$@"
}

work=$(mktemp -d)
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then
    exec 7>&- || true
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -f "$WINEPREFIX/dosdevices/com5" "$WINEPREFIX/dosdevices/com12"
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
pass() { echo "PASS  $1"; }
fail() {
  echo "FAIL  $1: $2"
  failures=$((failures + 1))
}

# The simulator reads its orders from a pipe this script holds open and writes to a log.
start_bus() {
  mkfifo "$work/sim-in"
  : >"$work/sim-out"
  "$card_sim" rtu "$@" <"$work/sim-in" >"$work/sim-out" 2>&1 &
  sim_pid=$!
  exec 7>"$work/sim-in"
  local pty="" tries=0
  while [ -z "$pty" ] && [ $tries -lt 100 ]; do
    pty=$(sed -n 's/^READY //p' "$work/sim-out")
    [ -n "$pty" ] || sleep 0.1
    tries=$((tries + 1))
  done
  [ -n "$pty" ] || { echo "rtu_end_to_end: velquor-card-sim did not start" >&2; exit 1; }
  mkdir -p "$WINEPREFIX/dosdevices"
  # COM12 proves that ports past COM9 open (they need the \\.\ form).
  ln -sfn "$pty" "$WINEPREFIX/dosdevices/com5"
  ln -sfn "$pty" "$WINEPREFIX/dosdevices/com12"
}

# The simulator's line for card ID, from a status it prints now: "ID 2: código 3 (9600 bit/s),
# relés 0x05 [K1 K3]".
card_state() {
  local before
  before=$(wc -l <"$work/sim-out")
  echo status >&7
  local tries=0
  while [ $tries -lt 50 ]; do
    local line
    line=$(tail -n +"$((before + 1))" "$work/sim-out" | grep -m1 "^  ID $1:" || true)
    if [ -n "$line" ]; then
      echo "$line"
      return 0
    fi
    sleep 0.1
    tries=$((tries + 1))
  done
  echo "no status"
}
card_mask() { card_state "$1" | sed -n 's/.*relés \(0x[0-9A-F]*\).*/\1/p'; }
card_code() { card_state "$1" | sed -n 's/.*código \([0-9]*\).*/\1/p'; }
set_mask() { echo "mask $1 $2" >&7; }
# How many requests the simulator has logged so far that match a pattern.
logged() { grep -c -- "$1" "$work/sim-out" || true; }

run_cli() {
  jailed_wine 180 "$cli" "$@" --open-wait-ms 0 >"$work/out" 2>"$work/err" && status=0 || status=$?
  tr -d '\r' <"$work/out" >"$work/out.txt"
}

# The first start of a fresh prefix sets it up; it is not a case.
jailed_wine 300 "$cli" --version >/dev/null 2>&1 || true

echo "== velquor-cli.exe and the window on velquor-card-sim's bus through COM5 and COM12"
start_bus --ids 1,2,3 --codes 2=4

run_cli rtu set --port COM5 --id 1 --mask 0x05
mask=$(card_mask 1)
if [ "$status" = 0 ] && [ "$mask" = 0x05 ]; then
  pass "rtu set COM5 ID 1 0x05: the card holds $mask"
else
  fail "rtu set COM5 ID 1 0x05" "exit $status, card holds '$mask'; $(tail -n 2 "$work/out.txt" "$work/err" | tr '\n' ' ')"
fi

run_cli rtu set --port COM12 --id 3 --mask 0x81
mask=$(card_mask 3)
if [ "$status" = 0 ] && [ "$mask" = 0x81 ]; then
  pass "rtu set COM12 ID 3 0x81: the card holds $mask"
else
  fail "rtu set COM12 ID 3 0x81" "exit $status, card holds '$mask'; $(tail -n 2 "$work/out.txt" "$work/err" | tr '\n' ' ')"
fi

# A walk over the two cards at 9600: every relay of each, then everything off.
writes_before=$(logged "FC15")
run_cli rtu walk --port COM5 --ids 1,3 --cycles 1 --pause-ms 0
writes=$(($(logged "FC15") - writes_before))
mask1=$(card_mask 1)
mask3=$(card_mask 3)
if [ "$status" = 0 ] && [ "$mask1" = 0x00 ] && [ "$mask3" = 0x00 ] && [ "$writes" -ge 16 ]; then
  pass "rtu walk COM5 IDs 1,3: $writes relay writes, both cards off afterwards"
else
  fail "rtu walk COM5 IDs 1,3" "exit $status, $writes writes, cards $mask1 $mask3; $(tail -n 2 "$work/out.txt" | tr '\n' ' ')"
fi

# Ctrl-C (which Wine turns into the console's Ctrl-C event) stops an endless walk as the stop
# button does: its final switch-off leaves every card off, and the exit status is 130.
set_mask 1 0xFF
set_mask 3 0xFF
writes_before=$(logged "FC15")
jailed_wine 120 "$cli" rtu walk --port COM5 --ids 1,3 --cycles 0 --pause-ms 50 --open-wait-ms 0 \
  >"$work/out" 2>"$work/err" &
walker=$!
tries=0
while [ $(($(logged "FC15") - writes_before)) -lt 6 ] && [ $tries -lt 300 ]; do
  sleep 0.1
  tries=$((tries + 1))
done
# timeout's child is the Windows program itself: the jail, unshare and wine each replace themselves.
windows_program=$(pgrep -P "$walker" || true)
[ -n "$windows_program" ] && kill -INT "$windows_program"
wait "$walker" && status=0 || status=$?
masks="$(card_mask 1) $(card_mask 3)"
if [ "$status" = 130 ] && [ "$masks" = "0x00 0x00" ]; then
  pass "Ctrl-C during rtu walk --cycles 0: exit 130, both cards off"
else
  fail "Ctrl-C during rtu walk --cycles 0" "exit $status, cards $masks"
fi

# A walk with its PDF report: the Windows helper draws it with the program's own fonts, so its text
# reads back (Linux's poppler tools judge it) and the fonts are in the file; the file's name has a
# letter outside the ANSI code page, which must reach the helper whole.
run_cli rtu walk --port COM5 --ids 1 --cycles 1 --pause-ms 0 \
  --report 'Z:'"${work//\//\\}"'\informe-Ω.pdf'
if [ "$status" = 0 ] && [ -f "$work/informe-Ω.pdf" ] &&
  pdftotext "$work/informe-Ω.pdf" - | grep -q "APROBADO" &&
  pdffonts "$work/informe-Ω.pdf" | grep -q "DejaVuSans .* yes"; then
  pass "rtu walk --report informe-Ω.pdf: APROBADO in the PDF's text, DejaVu Sans embedded"
else
  fail "rtu walk --report informe-Ω.pdf" "exit $status, $(ls "$work" | tr '\n' ' '); $(tail -n 2 "$work/out.txt" "$work/err" | tr '\n' ' ')"
fi

# The scan finds every card at its own rate and nothing else.
run_cli rtu scan --port COM5 --ids 1-5 --bauds 9600,19200
found=$(grep -c "Encontrada: ID" "$work/out.txt" || true)
if [ "$status" = 0 ] && [ "$found" = 3 ] &&
  grep -q "Encontrada: ID 1 a 9600 bit/s" "$work/out.txt" &&
  grep -q "Encontrada: ID 2 a 19200 bit/s" "$work/out.txt" &&
  grep -q "Encontrada: ID 3 a 9600 bit/s" "$work/out.txt"; then
  pass "rtu scan COM5 IDs 1-5: IDs 1 and 3 at 9600, ID 2 at 19200, nothing else"
else
  fail "rtu scan COM5" "exit $status, $found found; $(grep "Encontrada" "$work/out.txt" | tr '\n' ' ')"
fi

# Card 2 moves from 19200 to 9600: the whole bus then listens at one rate.
run_cli rtu baud --port COM5 --from 19200 --to 9600 --ids 2 --yes
code2=$(card_code 2)
if [ "$status" = 0 ] && [ "$code2" = 3 ]; then
  pass "rtu baud COM5 19200 -> 9600 ID 2: the card at code 3"
else
  fail "rtu baud COM5 19200 -> 9600 ID 2" "exit $status, code '$code2'; $(tail -n 3 "$work/out.txt" | tr '\n' ' ')"
fi

# Without --yes a baud change sends nothing: it asks, and exits 2.
run_cli rtu baud --port COM5 --from 9600 --to 19200 --ids 1,2,3
codes="$(card_code 1) $(card_code 2) $(card_code 3)"
if [ "$status" = 2 ] && [ "$codes" = "3 3 3" ]; then
  pass "rtu baud without --yes: exit 2, every card still at code 3"
else
  fail "rtu baud without --yes" "exit $status, codes $codes"
fi

if [ -f "$window_probe" ]; then
  # The window's relay walk on COM5 over rows 1 to 3 (IDs 1, 2, 3, all at 9600 now), stopped
  # after a few seconds; its final switch-off leaves every card off. Relays set beforehand show
  # that the walk really reached each card.
  set_mask 1 0xFF
  set_mask 2 0xFF
  set_mask 3 0xFF
  writes_before=$(logged "FC15")
  jailed_wine 120 "$window_probe" --port COM5 --screenshot "$work/walk.png" --rows 3 \
    --walk-for 4 >"$work/out" 2>"$work/err" && status=0 || status=$?
  writes=$(($(logged "FC15") - writes_before))
  masks="$(card_mask 1) $(card_mask 2) $(card_mask 3)"
  if [ "$status" = 0 ] && [ "$masks" = "0x00 0x00 0x00" ] && [ "$writes" -ge 6 ]; then
    pass "window walk COM5 rows 1-3: $writes relay writes, every card off after the stop"
  else
    fail "window walk COM5 rows 1-3" "exit $status, $writes writes, cards $masks; $(tr -d '\r' <"$work/err" | tail -n 2 | tr '\n' ' ')"
  fi

  # The window's bus scan asks every ID and offers the cards it found for the rows.
  reads_before=$(logged "FC03")
  jailed_wine 150 "$window_probe" --port COM5 --screenshot "$work/scan.png" --scan \
    >"$work/out" 2>"$work/err" && status=0 || status=$?
  reads=$(($(logged "FC03") - reads_before))
  if [ "$status" = 0 ] && [ "$reads" -ge 31 ] && grep -q "^saved" <(tr -d '\r' <"$work/out"); then
    pass "window scan COM5: $reads baud-code reads, the question about the cards found came"
  else
    fail "window scan COM5" "exit $status, $reads reads; $(tr -d '\r' <"$work/out" "$work/err" | tail -n 2 | tr '\n' ' ')"
  fi
else
  fail "window RTU operations" "no $window_probe"
fi

# The window's arguments are Unicode: a report path with a letter outside the ANSI code page is
# written where it says.
if jailed_wine 120 "$build/app/velquor-communication-tester.exe" --self-test \
  'Z:'"${work//\//\\}"'\informe-Ωñ.json' >/dev/null 2>&1 && [ -f "$work/informe-Ωñ.json" ]; then
  pass "self-test report at a Unicode path: informe-Ωñ.json written"
else
  fail "self-test report at a Unicode path" "$(ls "$work" | tr '\n' ' ')"
fi

if [ "$failures" -gt 0 ]; then
  echo "rtu_end_to_end: $failures case(s) failed"
  exit 1
fi
echo "rtu_end_to_end: every case passed"
