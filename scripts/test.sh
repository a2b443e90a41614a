#!/usr/bin/env bash
# Sets everything up and runs every test: the release build and the sanitizer build, each
# against SQLite and against a PostgreSQL server started here for the run.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh

for preset in release asan; do
  echo "== building $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j2
done

pgdir=$(mktemp -d /tmp/morvath-pg.XXXXXX)
trap './scripts/pg-test-server.sh stop "$pgdir"' EXIT
MORVATH_TEST_PG=$(./scripts/pg-test-server.sh start "$pgdir")
export MORVATH_TEST_PG MORVATH_REQUIRE_PG=1 MORVATH_NO_CLOCK_SET=1 QT_QPA_PLATFORM=offscreen
echo "== PostgreSQL test server at $MORVATH_TEST_PG"

status=0
for preset in release asan; do
  echo "== testing $preset"
  ctest --preset "$preset" -j2 || status=1
done
exit $status
