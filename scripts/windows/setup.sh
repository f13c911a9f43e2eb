#!/usr/bin/env bash
# Installs the Debian packages the Windows build needs on top of scripts/setup.sh's: MinGW-w64 with
# posix threads (Qt needs them), windres and the other MinGW tools, Wine (64-bit) to run the tests,
# NSIS for the installer, Wine's fonts, and lrelease for Qt's Spanish catalogue.
# Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail

PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
  wine wine64 fonts-wine
  nsis
  qt6-l10n-tools
  dpkg-dev xz-utils util-linux
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "windows setup: all packages present"
  exit 0
fi

echo "windows setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
