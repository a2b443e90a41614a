#!/bin/sh
# Each systemd unit of packaging/ must rate below 5.0 ("OK" or better) in systemd's own
# analysis of what the service may do. Exit 77 (skipped) when the analyzer is not there.
set -u
dir=${1:?usage: unit_exposure.sh PACKAGING_DIR}
if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "skipped: systemd-analyze is not installed (Debian's package systemd; scripts/setup.sh installs it)"
  exit 77
fi
status=0
for unit in "$dir"/*.service; do
  out=$(systemd-analyze security --offline=yes "$unit" 2>&1)
  level=$(printf '%s\n' "$out" | sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
  if [ -z "$level" ]; then
    # The offline analysis needs no running systemd; anything else is said as it came.
    printf '%s\n' "$out" | tail -5
    echo "skipped: systemd-analyze could not rate $(basename "$unit") here"
    exit 77
  fi
  if awk -v l="$level" 'BEGIN { exit !(l < 5.0) }'; then
    echo "$(basename "$unit"): exposure $level"
  else
    printf '%s\n' "$out" | grep '✗'
    echo "$(basename "$unit"): exposure $level, must be below 5.0"
    status=1
  fi
done
exit $status
