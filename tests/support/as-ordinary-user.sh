#!/usr/bin/env bash
# Runs a test program as an ordinary user: as it is when not root, else as nobody, with the
# system's temporary folder (nobody cannot write to root's).
set -euo pipefail
if [ "$(id -u)" != 0 ]; then
  exec "$@"
fi
exec setpriv --reuid=nobody --regid=nogroup --clear-groups env TMPDIR=/tmp "$@"
