#!/usr/bin/env bash
# Installs the Debian packages the Windows build needs on top of scripts/setup.sh's: MinGW-w64 with
# posix threads (Qt needs them), windres and the other MinGW tools, Wine (64-bit) to run the tests,
# NSIS for the installer, Wine's fonts, and lrelease for Qt's Spanish catalogue.
# Safe to run again: scripts/setup.sh calls apt-get only when something is missing.
set -euo pipefail

PACKAGES=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
  wine wine64 fonts-wine
  nsis
  qt6-l10n-tools
  dpkg-dev xz-utils util-linux
)

exec "$(dirname "$0")/../setup.sh" "${PACKAGES[@]}"
