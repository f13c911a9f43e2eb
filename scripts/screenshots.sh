#!/usr/bin/env bash
# Photographs the real window for the README: builds the window probe (the program's own window,
# with two made-up port names and no port ever opened), starts it under a virtual X display and
# saves the RTU tab with one card row and with several.
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default build-app; needs xvfb-run)
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build-app}"
cmake -S . -B "$dir" -G Ninja >/dev/null
cmake --build "$dir" --target velquor-window-probe -j 2
mkdir -p docs/screenshots
probe="$dir/app/velquor-window-probe"
shoot() {
  timeout 60 xvfb-run -a -s "-screen 0 1600x1000x24" "$probe" --screenshot "$1" --rows "$2"
}
shoot docs/screenshots/rtu-one-card.png 1
shoot docs/screenshots/rtu-several-cards.png 6
# A relay walk at work over three simulated cards on a pseudo-terminal.
timeout 60 xvfb-run -a -s "-screen 0 1600x1000x24" "$probe" \
  --screenshot docs/screenshots/rtu-walk-running.png --rows 3 --walk-for 4
