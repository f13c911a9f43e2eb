#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks, the screenshots and the Debian
# packages of the programs (lintian, help2man with the Spanish locale data, man) and the checks of
# the PDF reports (poppler-utils: pdftotext, pdfinfo, pdftoppm) need.
# Safe to run again: it only calls apt-get when something is missing.
# Usage: scripts/setup.sh [PACKAGE...]   (given packages, it sees to those instead; the Windows
# build's own setup does so)
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-serialport-dev libqt6serialport6
  libgl-dev libxkbcommon-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-dejavu-core
  xvfb xauth imagemagick
  qt6-translations-l10n
  libmodbus-dev
  clang libclang-rt-14-dev
  dpkg-dev file desktop-file-utils appstream
  lintian help2man locales man-db
  poppler-utils
)

if [ $# -gt 0 ]; then PACKAGES=("$@"); fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
