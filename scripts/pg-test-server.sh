#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests, on a free loopback port.
#   pg-test-server.sh start DIR   prints host:port:user for MORVATH_TEST_PG
#   pg-test-server.sh stop DIR    stops it and removes DIR
# The cluster does not sync its commits (fast tests); MORVATH_PG_FSYNC=on makes one that does,
# for benchmarks.
set -euo pipefail

cmd=${1:?start or stop}
dir=${2:?directory}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bin/initdb" ] || { echo "pg-test-server: PostgreSQL server binaries not found (run scripts/setup.sh)" >&2; exit 1; }

# initdb and postgres refuse to run as root.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# A port stays claimed by its cluster's directory while that directory exists, also while a
# test has stopped the server for a while: another cluster started meanwhile must not take it,
# or the stopped one could not come back.
claims=/tmp/morvath-pg-ports
claim_port() {
  local claim=$claims/$1 owner
  mkdir -p "$claims" && chmod 1777 "$claims" 2>/dev/null || true
  if ! mkdir "$claim" 2>/dev/null; then
    owner=$(cat "$claim/owner" 2>/dev/null || true)
    if [ -n "$owner" ] && [ -d "$owner" ]; then return 1; fi
    # Being written just now, or left by a run that crashed before writing it.
    if [ -z "$owner" ] && [ -z "$(find "$claim" -maxdepth 0 -mmin +1 2>/dev/null)" ]; then return 1; fi
    # Moved aside first: of two runs that found it stale, only one moves it.
    mv "$claim" "$claim.stale.$$" 2>/dev/null || return 1
    rm -rf "$claim.stale.$$"
    mkdir "$claim" 2>/dev/null || return 1
  fi
  echo "$dir" >"$claim/owner"
}
release_claims() {
  local claim
  for claim in "$claims"/*; do
    [ "$(cat "$claim/owner" 2>/dev/null || true)" = "$dir" ] && rm -rf "$claim"
  done
  return 0
}

case "$cmd" in
start)
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
  as_owner "$bin/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; exit 1; }
  for port in $(seq 55432 55532); do
    claim_port "$port" || continue
    if port_in_use "$port"; then rm -rf "${claims:?}/$port"; continue; fi
    if as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=${MORVATH_PG_FSYNC:-off} -c max_connections=200" start >/dev/null 2>&1; then
      echo "127.0.0.1:$port:postgres"
      exit 0
    fi
    rm -rf "${claims:?}/$port"
  done
  cat "$dir/server.log" >&2 || true
  echo "pg-test-server: could not start PostgreSQL on any port from 55432 to 55532" >&2
  exit 1
  ;;
stop)
  [ -d "$dir" ] && dir=$(cd "$dir" && pwd)
  release_claims
  if [ -d "$dir/data" ]; then
    as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
