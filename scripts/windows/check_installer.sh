#!/usr/bin/env bash
# Installs the Windows installer silently under Wine in a fresh prefix of its own, runs the
# installed programs from there (the self-test; velquor-cli's walk with a PDF report against the
# Linux simulated text card on loopback), then uninstalls and checks that nothing is left behind:
# no file, no Start menu entry, no registry key.
# Usage: scripts/windows/check_installer.sh BUILD_DIR   (after scripts/windows/build.sh BUILD_DIR)
# Runs itself in the jail of wine_jail.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=$(realpath "$1")
if [ "${VELQUOR_WINDOWS_INSTALLER_JAILED:-}" != 1 ]; then
  export VELQUOR_WINDOWS_INSTALLER_JAILED=1
  exec scripts/windows/wine_jail.sh "$0" "$@"
fi

fail() {
  echo "check_installer: $*" >&2
  exit 1
}

installers=("$dir"/package/velquor-communication-tester-*-win64.exe)
[ ${#installers[@]} -eq 1 ] && [ -f "${installers[0]}" ] ||
  fail "expected one installer in $dir/package: ${installers[*]}"
installer=${installers[0]}

export WINEPREFIX="$dir/wine-install"
# shellcheck source=scripts/windows/wine_env.sh
source scripts/windows/wine_env.sh "$dir" /nonexistent
unset WINEPATH  # the installed programs find their DLLs in their own folder, or fail here
if [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
rm -rf "$WINEPREFIX"
scratch=$(mktemp -d)
card_pid=""
cleanup() {
  if [ -n "$card_pid" ]; then kill "$card_pid" 2>/dev/null || true; fi
  wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

wineboot -i >/dev/null 2>&1
wineserver -w
# What a fresh prefix holds, to compare with after the uninstall. Wine's own folder changes as
# Wine works, and temporary files come and go.
snapshot() {
  (cd "$WINEPREFIX/drive_c" && find . -path ./windows -prune -o -path '*/Temp' -prune -o -print |
    sort)
}
registry_snapshot() {
  grep -ai 'velquor' "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg" || true
}
snapshot > "$scratch/before.txt"

product="Velquor Communication Tester"
install_dir="$WINEPREFIX/drive_c/Program Files/$product"
start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$product"

started=$(date +%s)
wine "$installer" /S
wineserver -w
[ -x "$install_dir/bin/velquor-communication-tester.exe" ] ||
  fail "the silent install put no velquor-communication-tester.exe in $install_dir/bin"
[ -f "$start_menu/$product.lnk" ] || fail "no Start menu entry $start_menu/$product.lnk"
for file in velquor-cli.exe velquor-report-pdf.exe Qt6Core.dll Qt6Widgets.dll libstdc++-6.dll \
  platforms/qwindows.dll platforms/qoffscreen.dll translations/qtbase_es.qm; do
  [ -f "$install_dir/bin/$file" ] || fail "the install has no bin/$file"
done
# Wine would copy Start menu entries to this machine's own desktop; wine_env.sh turns that off.
desktop_entries=$(find "$HOME/.local/share/applications" "$HOME/.config/menus" -iname '*velquor*' \
  2>/dev/null || true)
[ -z "$desktop_entries" ] || fail "Wine put Start menu entries on this machine's desktop: $desktop_entries"
echo "silent install: $(find "$install_dir" -type f | wc -l) files in C:\\Program Files\\$product," \
  "Start menu entry, $(($(date +%s) - started)) s"

# The installed programs, run from elsewhere, so only their own folder leads them to their files.
bin_dir="C:\\Program Files\\$product\\bin"
report="$scratch/selftest.json"
(cd "$scratch" && wine "$bin_dir\\velquor-communication-tester.exe" --self-test "$report") ||
  fail "the installed self-test failed: $(cat "$report" 2>/dev/null)"
grep -qx '  "result": "PASS",' <(tr -d '\r' < "$report") ||
  fail "the installed self-test did not report PASS: $(cat "$report")"
echo "installed self-test: passed"

card_sim=${VELQUOR_CARD_SIM:-build/sim/velquor-card-sim}
if [ ! -x "$card_sim" ]; then
  scripts/build.sh "$dir/host" -DVELQUOR_BUILD_APP=OFF -DVELQUOR_BUILD_TESTS=OFF \
    -DVELQUOR_BUILD_BENCH=OFF -- velquor-card-sim >/dev/null
  card_sim="$dir/host/sim/velquor-card-sim"
fi
# A walk of the installed velquor-cli against the card, with its report. The PDF's text needs
# fonts that come with the program (resources/fonts): Windows' offscreen platform finds no system
# font. A tree without them draws every letter as a box, so there the walk writes the report's
# JSON form instead and the PDF is not checked.
report_file=informe.json
if [ -d resources/fonts ]; then report_file=informe.pdf; fi
mkfifo "$scratch/card-in"
("$card_sim" text-relay --port 0 <"$scratch/card-in" >"$scratch/card-out" 2>&1) &
card_pid=$!
exec 3>"$scratch/card-in"  # the card ends when this closes, as on Ctrl-D
for _ in $(seq 100); do
  grep -q '^READY ' "$scratch/card-out" && break
  sleep 0.1
done
card_port=$(sed -n 's/^READY //p' "$scratch/card-out")
[ -n "$card_port" ] || fail "the simulated card did not start: $(cat "$scratch/card-out")"
(cd "$scratch" && wine "$bin_dir\\velquor-cli.exe" eth walk --protocol text --host 127.0.0.1 \
  --port "$card_port" --pause-ms 0 --report "$report_file") ||
  fail "the installed velquor-cli's walk with --report $report_file failed"
exec 3>&-
wait "$card_pid"
card_pid=""
if [ "$report_file" = informe.pdf ]; then
  [ "$(pdfinfo "$scratch/informe.pdf" | sed -n 's/^Pages: *//p')" = 1 ] ||
    fail "the installed velquor-cli's report is not one PDF page"
  pdftotext -layout "$scratch/informe.pdf" - | grep -q ' APROBADO' ||
    fail "the installed velquor-cli's report does not say APROBADO (pdftotext)"
  echo "installed velquor-cli eth walk --report informe.pdf: one page, APROBADO"
else
  grep -q '"verdict": "APROBADO"' "$scratch/informe.json" ||
    fail "the installed velquor-cli's report is not APROBADO: $(cat "$scratch/informe.json")"
  echo "installed velquor-cli eth walk --report informe.json: APROBADO (no PDF: this tree has no" \
    "fonts of its own for it)"
fi

started=$(date +%s)
uninstaller="$install_dir/Uninstall.exe"
[ -f "$uninstaller" ] || fail "the install has no Uninstall.exe"
wine "C:\\Program Files\\$product\\Uninstall.exe" /S
# The uninstaller runs on from a copy of itself: the wineserver ends with the last process.
wineserver -w
[ ! -e "$install_dir" ] || fail "the uninstaller left $(find "$install_dir" | head -5 | tr '\n' ' ')"
[ ! -e "$start_menu" ] || fail "the uninstaller left the Start menu folder"
left=$(registry_snapshot)
[ -z "$left" ] || fail "the uninstaller left registry entries: $left"
snapshot > "$scratch/after.txt"
diff "$scratch/before.txt" "$scratch/after.txt" >"$scratch/left.txt" ||
  fail "after the uninstall the prefix differs: $(cat "$scratch/left.txt")"
echo "uninstall: nothing left (files, Start menu, registry), $(($(date +%s) - started)) s"
