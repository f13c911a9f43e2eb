#!/usr/bin/env bash
# Builds the three Debian packages the way Debian builds its own (the hardening flags of
# dpkg-buildflags, stripped programs), has lintian judge each one (any error or warning fails),
# checks the menu entry, the software-centre description, the icons, the manual pages and the
# completions, then unpacks the packages into a scratch root and runs the programs from there: the
# window's self-test headless, velquor-cli --help and --version, velquor-card-sim --version, and a
# walk of velquor-cli against velquor-card-sim that writes its PDF report.
# Usage: scripts/check_package.sh BUILD_DIR [extra cmake options...]
# BUILD_DIR is configured here with Debian's flags (scripts/debian_build_flags.sh); when it is the
# test command's normal build, which has the same flags, nothing is compiled again. The packages
# land in BUILD_DIR/package.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/card_sim.sh
build="$1"
shift
app_id=com.velquor.CommunicationTester
packages=(velquor-communication-tester velquor-cli velquor-card-sim)

fail() {
  echo "check_package: $*" >&2
  exit 1
}

mapfile -t debian_flags < <(scripts/debian_build_flags.sh)
scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${debian_flags[@]}" \
  -DVELQUOR_BUILD_APP=ON -DVELQUOR_BUILD_TESTS=OFF -DVELQUOR_BUILD_BENCH=OFF \
  -DVELQUOR_WITH_SERIALPORT=ON -DVELQUOR_SANITIZE= "$@"
build="$(realpath "$build")"

out="$build/package"
rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out"
all_debs=("$out"/*.deb)
[ ${#all_debs[@]} -eq ${#packages[@]} ] || fail "expected ${#packages[@]} packages in $out: ${all_debs[*]}"
declare -A deb
for name in "${packages[@]}"; do
  found=("$out/${name}_"*.deb)
  [ -f "${found[0]}" ] || fail "no package $name in $out"
  deb[$name]="${found[0]}"
done

# Lintian's verdict on each package, the tags shown in full. Errors and warnings fail; so do the
# informational tags of the faults fixed here (hardening, debug sections), so they stay fixed.
echo "== lintian $(lintian --version | awk '{print $2}'), -EvIL +pedantic"
count() { grep -c "^$1: " <<<"$tags" || true; }
verdict=0
for name in "${packages[@]}"; do
  dpkg-deb --field "${deb[$name]}" Package Version Architecture Depends Recommends Breaks Replaces
  set +e
  report=$(lintian -EvIL +pedantic --fail-on error,warning "${deb[$name]}" 2>&1)
  status=$?
  set -e
  # Lintian ends with 1 when it could not run, with 2 when it found an error or a warning.
  if [ $status -ne 0 ] && [ $status -ne 2 ]; then
    echo "$report" >&2
    fail "lintian could not check $name (exit status $status)"
  fi
  tags=$(grep -E '^[EWIPXO]: ' <<<"$report" || true)
  echo "lintian $name: $(count E) E:, $(count W) W:, $(count I) I:, $(count P) P:, $(count X) X:"
  [ -z "$tags" ] || echo "$tags"
  if [ $status -ne 0 ] || [ "$(count E)" -ne 0 ] || [ "$(count W)" -ne 0 ]; then
    echo "lintian $name: FAILED (errors or warnings)"
    verdict=1
  elif grep -Eq ': (hardening-no-[a-z-]+|binary-has-unneeded-section|unstripped-binary-or-object) ' \
    <<<"$tags"; then
    echo "lintian $name: FAILED (not hardened or not stripped)"
    verdict=1
  else
    echo "lintian $name: passed (no E:, no W:)"
  fi
done
[ $verdict -eq 0 ] || fail "lintian refused a package"

# A test station installs velquor-cli alone: no graphical library may come with it.
cli_depends=$(dpkg-deb --field "${deb[velquor-cli]}" Depends)
if grep -Eq 'libqt6(gui|widgets)' <<<"$cli_depends"; then
  fail "velquor-cli depends on Qt's graphical libraries: $cli_depends"
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
root="$scratch/root"
for name in "${packages[@]}"; do
  dpkg-deb -x "${deb[$name]}" "$root"
done

desktop-file-validate "$root/usr/share/applications/$app_id.desktop"
echo "desktop entry: valid"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml"
# The description, the menu entry and the icon as one installed whole.
appstreamcli validate-tree --no-net "$root"
for size in 16 24 32 48 64 128 256; do
  icon="$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  [[ $(file "$icon") == *"PNG image data, $size x $size,"* ]] || fail "icon $icon is not $size x $size"
done
echo "icons: installed in the hicolor theme at 16 to 256 pixels"

# Every program has its Spanish manual page, which man renders without a complaint and finds by
# name.
for name in "${packages[@]}"; do
  page="$root/usr/share/man/man1/$name.1.gz"
  [ -f "$page" ] || fail "no manual page $page"
  complaints=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$complaints" ] || fail "man complains about $page: $complaints"
  shown=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -M "$root/usr/share/man" "$name")
  grep -q '^DESCRIPCIÓN$' <<<"$shown" || fail "man -M $root/usr/share/man $name shows no DESCRIPCIÓN"
done
echo "manual pages: present, in Spanish, found by man"

for name in velquor-cli velquor-card-sim; do
  completion="$root/usr/share/bash-completion/completions/$name"
  bash -c 'source "$1" && complete -p "$2"' _ "$completion" "$name" >/dev/null ||
    fail "$completion does not set up the completion of $name"
done
echo "bash completion: velquor-cli and velquor-card-sim"

# The unpacked programs, run from elsewhere so that only their own location leads them to their
# files.
version=$(dpkg-deb --field "${deb[velquor-cli]}" Version)
upstream=${version%-*}
help=$(cd / && "$root/usr/bin/velquor-cli" --help)
[[ $help == "Uso: velquor-cli "* ]] || fail "the unpacked velquor-cli --help does not start with its usage"
[ "$(cd / && "$root/usr/bin/velquor-cli" --version)" = "velquor-cli $upstream" ] ||
  fail "the unpacked velquor-cli --version does not say $upstream"
[ "$(cd / && "$root/usr/bin/velquor-card-sim" --version)" = "velquor-card-sim $upstream" ] ||
  fail "the unpacked velquor-card-sim --version does not say $upstream"
echo "velquor-cli --help, --version and velquor-card-sim --version of the unpacked packages: $upstream"

# velquor-cli draws a walk's PDF report through the window's private helper, which it finds from
# where the packages put the two: a walk against the unpacked simulated text card on loopback.
[ -x "$root/usr/libexec/velquor-communication-tester/velquor-report-pdf" ] ||
  fail "the window's package has no velquor-report-pdf"
start_card_sim "$scratch/card-out" env -C / "$root/usr/bin/velquor-card-sim" text-relay --port 0 ||
  fail "the unpacked velquor-card-sim did not start"
card_port="$card_sim_ready"
(cd / && "$root/usr/bin/velquor-cli" eth walk --protocol text --host 127.0.0.1 --port "$card_port" \
  --pause-ms 0 --report "$scratch/informe.pdf")
stop_card_sim
pdftotext -layout "$scratch/informe.pdf" - | grep -q ' APROBADO' ||
  fail "the report of the unpacked velquor-cli does not say APROBADO"
[ "$(pdfinfo "$scratch/informe.pdf" | sed -n 's/^Pages: *//p')" = 1 ] ||
  fail "the report of the unpacked velquor-cli is not one page"
echo "velquor-cli --report FILE.pdf of the unpacked packages: one page, APROBADO"

report="$scratch/report.json"
(cd / && QT_QPA_PLATFORM=offscreen "$root/usr/bin/velquor-communication-tester" \
  --self-test "$report")
cat "$report"
echo
grep -qx '  "result": "PASS",' "$report"
echo "self-test of the unpacked package: passed"
