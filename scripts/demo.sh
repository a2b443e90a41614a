#!/usr/bin/env bash
# Sets everything up and runs the suite on the embedded SQLite database with demo data,
# in the directory demo/ of the checkout.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j2

bin=build/release/bin
demo=$PWD/demo
mkdir -p "$demo"
morvath() { "$bin/morvath" --config-dir "$demo" "$@"; }

[ -f "$demo/Morvath.ini" ] || morvath set-db sqlite --name morvath.db
morvath init-db
morvath demo-data
morvath status
