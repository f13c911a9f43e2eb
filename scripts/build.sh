#!/usr/bin/env bash
# Configures and builds one build tree.
# Usage: scripts/build.sh BUILD_DIR [extra cmake options...] [-- targets...]
# Without targets, everything the configuration enables is built.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="$1"; shift
options=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  options+=("$1"); shift
done
[ $# -gt 0 ] && shift
targets=()
for target in "$@"; do targets+=(--target "$target"); done
# A compiler cache, where the machine has one, makes rebuilding a tree after a small change cheap.
if command -v ccache >/dev/null 2>&1; then
  options=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache "${options[@]}")
fi
cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
