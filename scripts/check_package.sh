#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree, validates its menu entry and its
# software-centre description, unpacks it into a scratch folder and runs the unpacked program's
# self-test headless. Usage: scripts/check_package.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build="$(realpath "$1")"
app_id=com.velquor.CommunicationTester

out="$build/package"
rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out"
debs=("$out"/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "check_package: expected exactly one .deb in $out" >&2
  exit 1
fi
deb="${debs[0]}"
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
root="$scratch/root"

desktop-file-validate "$root/usr/share/applications/$app_id.desktop"
echo "desktop entry: valid"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml"
# The description, the menu entry and the icon as one installed whole.
appstreamcli validate-tree --no-net "$root"
test -f "$root/usr/share/icons/hicolor/256x256/apps/$app_id.png"
echo "icon: installed in the hicolor theme"

# The unpacked copy proves itself headless, run from elsewhere so that only its own location can
# lead it to its pictures.
report="$scratch/report.json"
(cd / && QT_QPA_PLATFORM=offscreen "$root/usr/bin/velquor-communication-tester" \
  --self-test "$report")
cat "$report"; echo
grep -qx '  "result": "PASS",' "$report"
echo "self-test of the unpacked package: passed"
