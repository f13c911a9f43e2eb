#!/usr/bin/env bash
# The Windows pass of the test command, all of it under Wine in a private mount namespace where no
# serial device of this machine is reachable (wine_jail.sh), with Wine prefixes of its own:
#   1. the Windows build: Qt (cached), the programs, their tests, the installer and the ZIP;
#   2. every test program that applies to Windows, with its counts;
#   3. the RTU end-to-end cases against the Linux simulated bus, where the script for them exists;
#   4. the installer: a silent install, the installed self-test, the installed velquor-cli's PDF
#      report, and the uninstaller leaving nothing behind.
# Usage: scripts/windows/test.sh [BUILD_DIR]   (default: build-windows)
# Environment: VELQUOR_CARD_SIM, the Linux velquor-card-sim the installed CLI talks to (default:
# build/sim/velquor-card-sim, built in BUILD_DIR/host when missing); VELQUOR_JOBS and the
# variables of build.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=${1:-build-windows}

if [ "${VELQUOR_WINDOWS_TEST_JAILED:-}" != 1 ]; then
  export VELQUOR_WINDOWS_TEST_JAILED=1
  exec scripts/windows/wine_jail.sh "$0" "$@"
fi

started=$(date +%s)
jobs=${VELQUOR_JOBS:-$(nproc)}
fail() {
  echo "windows test: $*" >&2
  exit 1
}
elapsed() { echo "$(($(date +%s) - started)) s"; }

echo "== windows: build"
mkdir -p "$dir"
dir=$(realpath "$dir")
# The build's own prefix, made afresh: one wineserver serves a prefix, so no other job's may be
# shared, and a run left over from before must not linger.
export WINEPREFIX="$dir/wine"
if [ -d "$WINEPREFIX" ]; then WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true; fi
rm -rf "$WINEPREFIX"
scripts/windows/build.sh "$dir"
qt_prefix=$(cat "${VELQUOR_WINDOWS_CACHE:-$HOME/.cache/velquor-windows}/qt-prefix.txt")
# shellcheck source=scripts/windows/wine_env.sh
source scripts/windows/wine_env.sh "$dir" "$qt_prefix"
# One wineserver for the whole pass, ended with it; the prefix is made before tests start side by
# side.
mkdir -p "$WINEPREFIX"
"$WINESERVER" -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot -i >/dev/null 2>&1
echo "windows build done after $(elapsed)"

echo "== windows: the test programs under Wine"
# Most tests wait on simulated cards rather than compute, as on Linux: twice as many at a time as
# processors. A failed part's output goes to the log.
testing="$dir/Testing/Temporary"
run_parts() { ctest --test-dir "$dir" --timeout 300 -j "$((jobs * 2))" --output-on-failure "$@"; }
test_status=0
run_parts || test_status=$?
cp "$testing/LastTest.log" "$testing/windows-parts.log"
logs=("$testing/windows-parts.log")
# A part that failed without GoogleTest's opening "Running" line never got as far as the test
# program: Wine did not start it. Such parts, and only while every failed part is one, run once
# more; a part that started and failed is never run again.
if [ "$test_status" -ne 0 ] && [ -s "$testing/LastTestsFailed.log" ]; then
  failed_parts=$(cut -d: -f2- "$testing/LastTestsFailed.log")
  unstarted=$(awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $3; started[name] = 0 }
    name != "" && /^\[==========\] Running / { started[name] = 1 }
    END { for (name in started) if (!started[name]) print name }' "$testing/windows-parts.log" |
    sort)
  if [ -z "$(comm -23 <(printf '%s\n' "$failed_parts" | sort) <(printf '%s\n' "$unstarted"))" ]; then
    echo "windows test: Wine did not start $(echo "$failed_parts" | xargs) (no output from" \
      "GoogleTest; their exit is above); running them once more"
    test_status=0
    run_parts --rerun-failed || test_status=$?
    cp "$testing/LastTest.log" "$testing/windows-parts-again.log"
    logs+=("$testing/windows-parts-again.log")
  fi
fi
# Each program's counts, from the GoogleTest summaries of its parts in CTest's logs (a part run
# again counts by its last run); GoogleTest's summary lists failed tests but gives no count of
# them. A part that ended without a summary (a crash, a time-out) is counted too.
awk '
  /^[0-9]+\/[0-9]+ Test: / {
    part = $3
    if (match(part, /\.shard[0-9]+$/)) {
      program[part] = substr(part, 1, RSTART - 1)
      ran[part] = passed[part] = skipped[part] = summary[part] = 0
    } else part = ""
  }
  part != "" && /^\[==========\] [0-9]+ tests? from .* ran\./ { ran[part] = $2; summary[part] = 1 }
  part != "" && /^\[  PASSED  \] [0-9]+ tests?\./ { passed[part] = $4 }
  part != "" && /^\[  SKIPPED \] [0-9]+ tests?[.,]/ { skipped[part] = $4 }
  END {
    for (part in program) {
      name = program[part]
      seen[name] = 1; parts[name]++; summaries[name] += summary[part]
      pran[name] += ran[part]; ppassed[name] += passed[part]; pskipped[name] += skipped[part]
    }
    for (name in seen) {
      failed = pran[name] - ppassed[name] - pskipped[name]
      printf "windows tests %-10s ran %5d  passed %5d  failed %3d  skipped %3d", name, pran[name],
        ppassed[name], failed, pskipped[name]
      if (summaries[name] < parts[name]) printf "  (%d of %d parts ended without a summary)",
        parts[name] - summaries[name], parts[name]
      printf "\n"
      total_ran += pran[name]; total_passed += ppassed[name]; total_failed += failed
    }
    printf "windows tests %-10s ran %5d  passed %5d  failed %3d\n", "(all)", total_ran, total_passed,
      total_failed
  }' "${logs[@]}" | sort
[ "$test_status" -eq 0 ] || fail "test programs failed under Wine (ctest: $test_status)"
echo "windows test programs done after $(elapsed)"

echo "== windows: RTU end to end against the simulated bus"
if [ -f scripts/windows/rtu_end_to_end.sh ]; then
  scripts/windows/rtu_end_to_end.sh "$dir"
else
  echo "scripts/windows/rtu_end_to_end.sh not here yet: no RTU end-to-end cases"
fi

echo "== windows: the installer"
scripts/windows/check_installer.sh "$dir"

echo "windows pass: $(elapsed) wall time"
