#!/usr/bin/env bash
# Runs a test program as an ordinary user: as it is when not root, else as nobody, with the
# system's temporary folder (nobody cannot write to root's). Exits 77 (skipped) when nobody
# cannot reach the program, as in a checkout inside /root.
set -euo pipefail
if [ "$(id -u)" != 0 ]; then
  exec "$@"
fi
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups env TMPDIR=/tmp)
if ! "${as_nobody[@]}" test -x "$1"; then
  echo "nobody cannot run $1: the tests run as an ordinary user only from a folder others may read" >&2
  exit 77
fi
exec "${as_nobody[@]}" "$@"
