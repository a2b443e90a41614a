#!/usr/bin/env bash
# Sets everything up and runs the suite on the embedded SQLite database with demo data,
# in the directory demo/ of the checkout.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j2 --target morvath kestrom pbxsim tollvane gathren

bin=build/release/bin
demo=$PWD/demo
mkdir -p "$demo"
morvath() { "$bin/morvath" --config-dir "$demo" "$@"; }

[ -f "$demo/Morvath.ini" ] || morvath set-db sqlite --name morvath.db
morvath init-db
morvath demo-data
morvath status

# Room control: Kestrom turns front-desk events into PBX commands on a serial line; here the
# line is a pseudo-terminal pair whose other end a simulated PBX listens on.
cleanup() { kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; }
pids=()
trap cleanup EXIT
socat pty,raw,echo=0,link="$demo/pbx-line" pty,raw,echo=0,link="$demo/kestrom-line" &
pids+=($!)
for _ in $(seq 50); do [ -e "$demo/kestrom-line" ] && [ -e "$demo/pbx-line" ] && break; sleep 0.1; done
grep -q '^\[Ports\]' "$demo/Morvath.ini" || printf '\n[Ports]\nCOM2=%s\n' "$demo/kestrom-line" >>"$demo/Morvath.ini"

"$bin/pbxsim" listen --device "$demo/pbx-line" --visible >"$demo/pbx-room-control.log" 2>&1 &
pids+=($!)
"$bin/kestrom" --headless --config-dir "$demo" >"$demo/kestrom.log" 2>&1 &
pids+=($!)
sleep 2
echo
echo "== front desk: check-in of room 510, a wake-up call at 06:30, long distance on"
morvath checkout 510 >/dev/null 2>&1 || true # a second run starts from an empty room
morvath checkin 510
morvath wakeup 510 06:30
morvath ld 510 on
for _ in $(seq 50); do grep -q 'e2 on' "$demo/pbx-room-control.log" && break; sleep 0.2; done
echo "== what the PBX received on the room-control line:"
cat "$demo/pbx-room-control.log"

# Call collection: gathren listens for the PBX on TCP port 9025 (the demo's Tel_Config), in
# its window when there is a display and headless otherwise; pbxsim plays the PBX and sends
# three dozen calls, each acknowledged before the next.
# Only the PBX may post charges: here it is pbxsim on this machine.
grep -q '^\[Gathren\]' "$demo/Morvath.ini" || printf '\n[Gathren]\nAllowedPeers=127.0.0.1,::1\n' >>"$demo/Morvath.ini"
gathren_mode=(--headless)
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && gathren_mode=()
"$bin/gathren" "${gathren_mode[@]}" --config-dir "$demo" >"$demo/gathren.log" 2>&1 &
gathren_pid=$!
pids+=("$gathren_pid")
for _ in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/9025) 2>/dev/null && break; sleep 0.1; done
echo
echo "== the PBX sends 36 calls of this morning to gathren on TCP port 9025"
"$bin/pbxsim" send --tcp 127.0.0.1:9025 --generate 36 --extensions 8201-8210,8301-8306 \
  --numbers 02087654321,13800138000,075523456789,88886666,0085223456789,10086 --start "$(date +%F) 08:00:00" --quiet
# Acknowledged calls are posted from gathren's spool a moment later.
for _ in $(seq 100); do [ -s "$demo/spool/gathren.spool" ] || break; sleep 0.1; done
echo "== the call journal (the last 12 calls):"
morvath journal --limit 12
echo "== telephone charges on the room folios:"
morvath folios
echo "== today's calls per extension and tariff rule (morvath report extensions, as CSV):"
morvath report extensions --from "$(date +%F)" --to "$(date +%F)"
kill -TERM "$gathren_pid" && wait "$gathren_pid" || true
echo "== gathren's log: $demo/gathren.log"

# The workstation, when there is a screen, signed in as the demo's administrator.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  grep -q '^\[Report\]' "$demo/Morvath.ini" || printf '\n[Report]\nAutoLoginID=1001\nAutoLoginPwd=1001\n' >>"$demo/Morvath.ini"
  echo "== Tollvane, signed in as 1001 (系统管理员); close it with 退出 or Esc"
  "$bin/tollvane" --config-dir "$demo"
fi
