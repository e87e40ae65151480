#!/usr/bin/env bash
# Launches Velmora on a display of its own (Xvfb) many times in a row, each launch right after
# the previous one quit: first without a window manager, then under openbox, the last ones with
# every core busy and openbox at the lowest priority (so it frames the window slowly, while the
# app is sizing it). Every launch must fill the screen's work area with the window's whole
# frame, title bar included, and keep it so.
# Usage: bash scripts/check-launch-frame.sh build/bin/velmora [launches under openbox]
set -euo pipefail

app=$(realpath "${1:?usage: check-launch-frame.sh path/to/velmora [launches]}")
launches=${2:-24}
source "$(dirname "$0")/xsession.sh"
xsession_start

main_frame() {
  local id
  id=$(window_id 'Untitled.velmora') || return 1
  frame_of "$id"
}

# Starts the app, waits until its frame is the expected one and stays so for a second.
launch() {
  local label=$1 expected=$2 frame="" steady=0
  app_start "$app"
  for _ in $(seq 200); do
    frame=$(main_frame 2>/dev/null) || frame=""
    if [ "$frame" = "$expected" ]; then
      steady=$((steady + 1))
      [ "$steady" -ge 10 ] && break
    else
      steady=0
    fi
    sleep 0.1
  done
  app_stop
  [ "$steady" -ge 10 ] ||
    fail "$label: frame is '${frame:-no window}', expected '$expected' (x y width height)"
}

for n in 1 2 3; do
  launch "no window manager, launch $n" "0 0 1600 1000"
done
echo "no window manager: 3 launches, frame 0 0 1600 1000"

xsession_openbox
quiet=$((launches / 2))
for n in $(seq "$quiet"); do
  launch "openbox, launch $n" "$workarea"
done

busy=()
for _ in $(seq "$(nproc)"); do
  # Bounded, in case this script is killed before it stops them.
  timeout 300 bash -c 'while :; do :; done' &
  busy+=($!)
  pids+=($!)
done
renice -n 19 -p "$openbox_pid" >/dev/null
for n in $(seq $((quiet + 1)) "$launches"); do
  launch "openbox under load, launch $n" "$workarea"
done
kill "${busy[@]}" 2>/dev/null || true
echo "openbox: $launches launches ($((launches - quiet)) under load), frame $workarea"
