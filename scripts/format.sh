#!/usr/bin/env bash
# Formats our C++ sources with clang-format 14 and the settings in .clang-format.
#   scripts/format.sh          rewrites the files in place
#   scripts/format.sh --check  changes nothing; lists the files that are not formatted and fails
# Another clang-format version breaks some lines differently, so version 14 is required
# (Debian 12: apt-get install clang-format-14).
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

formatter=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null && "$candidate" --version | grep -q 'version 14\.'; then
    formatter=$candidate
    break
  fi
done
if [ -z "$formatter" ]; then
  echo "format.sh: clang-format 14 is needed (apt-get install clang-format-14)" >&2
  exit 2
fi

# The tracked sources of our own directories; build trees and generated files are not tracked.
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [ "${#files[@]}" -eq 0 ]; then
  echo "format.sh: no sources found" >&2
  exit 2
fi

if [ "$check" -eq 0 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$formatter" -i --style=file
  exit 0
fi

# One run over all files: clang-format reports each place that it would change as an error
# naming the file.
report=$(printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$formatter" --style=file --dry-run -Werror --ferror-limit=1 2>&1) && exit 0
printf '%s\n' "$report" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/not formatted: \1/p' | sort -u
echo "format.sh: run scripts/format.sh to format these files" >&2
exit 1
