#!/usr/bin/env bash
# Runs a test program as an ordinary user: as it is when not root, else as nobody, with the
# system's temporary folder (nobody cannot write to root's). Where nobody cannot reach the
# program (a checkout inside /root), a copy of the program's folder, which holds the tools and
# helper programs it runs, goes to a new folder under /tmp for the run.
set -euo pipefail
if [ "$(id -u)" != 0 ]; then
  exec "$@"
fi
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups env TMPDIR=/tmp)
program=$1
shift
if ! "${as_nobody[@]}" test -x "$program"; then
  copy=$(mktemp -d /tmp/velmora-as-nobody-XXXXXX)
  trap 'rm -rf "$copy"' EXIT
  chmod 755 "$copy"
  cp -a "$(dirname "$program")/." "$copy/"
  program=$copy/$(basename "$program")
  "${as_nobody[@]}" "$program" "$@"
  exit
fi
exec "${as_nobody[@]}" "$program" "$@"
