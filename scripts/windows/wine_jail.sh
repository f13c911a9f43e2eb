#!/usr/bin/env bash
# Runs a command in a private mount namespace where every serial device of this machine is
# /dev/null. Wine maps COM1 to /dev/ttyS0 (the console on many machines) and the other COM ports to
# the remaining serial devices, so every Wine process, the wineserver included, must start in here.
# A call from inside the namespace sees the devices already replaced and runs the command as it is.
# Usage: scripts/windows/wine_jail.sh COMMAND [ARGS...]
set -euo pipefail

serial_devices() {
  local device
  for device in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM* /dev/ttyAMA* /dev/rfcomm*; do
    if [ -e "$device" ]; then printf '%s\n' "$device"; fi
  done
}

null_device=$(stat -L -c '%t:%T' /dev/null)
jailed() {
  local device
  while IFS= read -r device; do
    [ "$(stat -L -c '%t:%T' "$device")" = "$null_device" ] || return 1
  done < <(serial_devices)
}

if jailed; then
  exec "$@"
fi

if [ "${VELQUOR_WINE_JAIL:-}" = "entering" ]; then
  # Inside the new namespace: the binds stay in it and end with its last process.
  while IFS= read -r device; do
    mount --bind /dev/null "$device"
  done < <(serial_devices)
  if ! jailed; then
    echo "wine_jail: a serial device is still reachable; not running $1" >&2
    exit 1
  fi
  unset VELQUOR_WINE_JAIL
  exec "$@"
fi

VELQUOR_WINE_JAIL=entering exec unshare -m --propagation private -- "$(readlink -f "$0")" "$@"
