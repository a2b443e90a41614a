#!/usr/bin/env bash
# Installs every Debian package that building, testing and demonstrating the suite needs.
# Safe to run again: it asks apt only for what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc
  qt6-serialport-dev libqt6serialport6
  qt6-qpa-plugins libgl-dev qt6-translations-l10n qt6-charts-dev libqt6opengl6-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libxlsxwriter-dev
  fonts-wqy-microhei xvfb
  postgresql postgresql-contrib
  unixodbc unixodbc-dev tdsodbc
  sqlite3 socat
  systemd
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
echo "setup: all packages present"

# The tests parse the SQL Server statements with a T-SQL grammar on Node.js (Debian 12's own
# nodejs and npm will do; a Node.js installed otherwise is kept).
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: Node.js (node and npm) is missing and installing it needs root" >&2
    exit 1
  fi
  echo "setup: installing nodejs npm"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi
tsql_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/sqlserver"
if [ ! -d "$tsql_dir/node_modules/node-sql-parser" ]; then
  echo "setup: installing the T-SQL grammar (npm ci in tests/sqlserver)"
  (cd "$tsql_dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi

# SQL Server connections name the ODBC driver "FreeTDS"; register it once.
if command -v odbcinst >/dev/null && ! odbcinst -q -d -n FreeTDS >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ] && [ -f /usr/share/tdsodbc/odbcinst.ini ]; then
    odbcinst -i -d -f /usr/share/tdsodbc/odbcinst.ini >/dev/null
  fi
fi
