#!/usr/bin/env bash
# Photographs the real window for the README: builds the window probe (the program's own window,
# with two made-up port names and no port ever opened), starts it under a virtual X display and
# saves the RTU tab with one card row and with several.
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default build-app; needs xvfb-run and ImageMagick)
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build-app}"
cmake -S . -B "$dir" -G Ninja >/dev/null
cmake --build "$dir" --target velquor-window-probe -j 2
mkdir -p docs/screenshots
probe="$dir/app/velquor-window-probe"
source scripts/card_sim.sh
# Starts velquor-card-sim's RTU bus on the pseudo-terminal link $1 with the options that follow;
# its lines go to $sim_out.
start_bus() {
  local link="$1"
  shift
  sim_out=$(mktemp)
  start_card_sim "$sim_out" "$dir/sim/velquor-card-sim" rtu --link "$link" "$@"
}
shoot() {
  timeout 60 xvfb-run -a -s "-screen 0 1600x1000x24" "$probe" --screenshot "$1" --rows "$2"
}
shoot docs/screenshots/rtu-one-card.png 1
shoot docs/screenshots/rtu-several-cards.png 6
# A relay walk at work over three simulated cards on a pseudo-terminal.
timeout 60 xvfb-run -a -s "-screen 0 1600x1000x24" "$probe" \
  --screenshot docs/screenshots/rtu-walk-running.png --rows 3 --walk-for 4
# The same walk stopped, its log ending on the line that says how it ended; and the keyboard's
# focus on the blue "Iniciar prueba".
timeout 60 xvfb-run -a -s "-screen 0 1600x1000x24" "$probe" \
  --screenshot docs/screenshots/rtu-walk-ended.png --rows 2 --walk-for 3 --ended
timeout 60 xvfb-run -a -s "-screen 0 1600x1000x24" "$probe" \
  --screenshot docs/screenshots/rtu-focused-start.png --rows 1 --focus-start

# The window walking the relays of velquor-card-sim's three cards, beside the simulator's own lines
# (its last ones, as a terminal would show them): the picture of "Try it without hardware".
cmake --build "$dir" --target velquor-card-sim -j 2
link=$(mktemp -u /tmp/velquor-bus-XXXXXX)
start_bus "$link" --ids 1,2,3
timeout 60 xvfb-run -a -s "-screen 0 1600x1000x24" "$probe" \
  --screenshot "$sim_out.window.png" --rows 3 --walk-for 4 --port "$link"
stop_card_sim
tail -n 48 "$sim_out" >"$sim_out.shown"
# One label per line, as ImageMagick refuses a single label of this many lines; the blank after
# each keeps a closing "[-]" from being read as a frame range.
labels=()
while IFS= read -r line; do labels+=("label:$line "); done <"$sim_out.shown"
convert -background '#1e1e1e' -fill '#e0e0e0' -font DejaVu-Sans-Mono -pointsize 13 \
  "${labels[@]}" -gravity west -append +repage -bordercolor '#1e1e1e' -border 12 \
  "$sim_out.text.png"
convert "$sim_out.window.png" "$sim_out.text.png" -background '#1e1e1e' -gravity north +append \
  +repage docs/screenshots/card-sim-walk.png
rm -f "$sim_out" "$sim_out".*
# The RTU tab's "Tráfico" view during a walk on velquor-card-sim's bus whose adapter echoes every
# request and puts noise around every reply: the echo and the noise marked beside the reply taken.
link=$(mktemp -u /tmp/velquor-bus-XXXXXX)
start_bus "$link" --ids 1,2,3 --echo --noise
timeout 60 xvfb-run -a -s "-screen 0 1600x1000x24" "$probe" \
  --screenshot docs/screenshots/rtu-traffic-echo-noise.png --rows 3 --walk-for 4 --port "$link" \
  --traffic
stop_card_sim
rm -f "$sim_out" "$sim_out".*
# "Buscar tarjetas" on a mixed-rate bus of velquor-card-sim (card 1 at 9600 bit/s, card 2 at 19200,
# card 5 at 1200), with the question about the cards found over the window: the picture of the
# scan in "Try it without hardware". A scan of every ID at every rate takes about 20 s.
link=$(mktemp -u /tmp/velquor-bus-XXXXXX)
start_bus "$link" --ids 1,2,5 --codes 2=4,5=0
timeout 120 xvfb-run -a -s "-screen 0 1600x1000x24" "$probe" \
  --screenshot docs/screenshots/rtu-scan-mixed-bus.png --scan --port "$link"
# The question that follows on that bus: "Llevar todas a 19200 bit/s" (the rate of "Cambiar todo
# el bus a:"), naming each rate's cards.
timeout 120 xvfb-run -a -s "-screen 0 1600x1000x24" "$probe" \
  --screenshot docs/screenshots/rtu-unify-question.png --scan --unify --port "$link"
stop_card_sim
rm -f "$sim_out" "$sim_out".*
# The inputs tab after a read of a simulated Modbus TCP input card, and with the text queries of a
# simulated text input card, and reading continuously while two inputs change (all on 127.0.0.1).
# old: the same card read once and then gone, its last inputs muted, with their tooltip.
for kind in modbus text watch old; do
  timeout 60 xvfb-run -a -s "-screen 0 1600x1000x24" "$probe" \
    --screenshot "docs/screenshots/inputs-$kind.png" --inputs "$kind"
done
# The Ethernet outputs tab: Modbus TCP as it opens, the text protocol with a guided command and the
# free-command frame open, and a relay walk at work on a simulated Modbus TCP card on 127.0.0.1.
shoot_probe() {
  timeout 60 xvfb-run -a -s "-screen 0 1600x1000x24" "$probe" --screenshot "$@"
}
shoot_probe docs/screenshots/outputs-modbus.png --tab 1
shoot_probe docs/screenshots/outputs-text.png --text-commands
shoot_probe docs/screenshots/outputs-walk-running.png --tcp-walk-for 3
# K3 switched on a simulated text card, then the card gone: K3 and the mask stay, muted.
shoot_probe docs/screenshots/outputs-old.png --relays-old
# A text card whose STATUS line is 250 characters long, during a walk: the health line keeps its
# width and ends in an ellipsis, the log holds the whole line, the stop button stays in reach.
shoot_probe docs/screenshots/outputs-long-reply.png --tcp-walk-for 3 --long-reply
# The window at the smallest size it allows: the page scrolls sideways to the controls beyond.
shoot_probe docs/screenshots/rtu-minimum-size.png --size 960x640
# The program's own yes/no question (the bus baud change) with Qt's buttons in Spanish.
shoot_probe docs/screenshots/question-spanish.png --question
# The form "Guardar informe…" asks first: the technician, the work order and each card's serial.
shoot_probe docs/screenshots/report-form.png --report-form

# A test report's page, as the technician's PDF shows it (poppler-utils' pdftoppm): velquor-cli
# walks velquor-card-sim's three cards and card 2 stops answering at its K4 (the simulator's
# "quiet 3", typed as the walk reaches that relay); the report's PDF is drawn by the window's own
# report library (velquor-report-pdf).
cmake --build "$dir" --target velquor-card-sim velquor-cli velquor-report-pdf -j 2
report_dir=$(mktemp -d)
report_link=$(mktemp -u /tmp/velquor-bus-XXXXXX)
start_bus "$report_link" --ids 1,2,3
# The walk fails at card 2's K4 (exit status 1) and still writes its report.
timeout 60 "$dir/cli/velquor-cli" rtu walk --port "$report_link" --ids 1,2,3 --pause-ms 300 \
  --open-wait-ms 0 --report "$report_dir/informe.pdf" >"$report_dir/walk.out" &
report_walk=$!
for _ in $(seq 500); do
  grep -q 'ID 2 a [0-9]*: FC15 escribir relés 0x04' "$sim_out" && break
  sleep 0.02
done
echo "quiet 3" >&3
wait "$report_walk" || true
stop_card_sim
rm -f "$sim_out" "$sim_out".*
grep -q 'Informe guardado en .*: NO APROBADO\.' "$report_dir/walk.out"
pdftoppm -r 80 -png -singlefile "$report_dir/informe.pdf" docs/screenshots/report-page
rm -rf "$report_dir"
