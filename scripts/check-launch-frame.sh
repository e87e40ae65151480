#!/usr/bin/env bash
# Launches Velmora on a display of its own (Xvfb), first without a window manager, then under
# openbox, and checks that the main window fills the screen's work area with its whole frame,
# title bar included, on the screen.
# Usage: bash scripts/check-launch-frame.sh build/bin/velmora
set -euo pipefail

app=$(realpath "${1:?usage: check-launch-frame.sh path/to/velmora}")
for tool in Xvfb openbox xwininfo xprop; do
  command -v "$tool" >/dev/null || { echo "missing $tool: bash scripts/setup.sh" >&2; exit 1; }
done

scratch=$(mktemp -d)
pids=()
stop_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap 'stop_all; rm -rf "$scratch"' EXIT

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { echo "Xvfb did not start" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(cat "$scratch/display")"

# A private home with the launch-time update check off.
mkdir -p "$scratch/home/.config/Velmora" "$scratch/runtime"
chmod 700 "$scratch/runtime"
printf '[General]\nautoCheckUpdates=false\n' >"$scratch/home/.config/Velmora/Velmora.conf"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_RUNTIME_DIR="$scratch/runtime"
export QT_QPA_PLATFORM=xcb

# The geometry of the app's main window as "x y width height", its frame included.
frame_of() {
  local line id x y w h extents
  line=$(xwininfo -root -tree | grep '("velmora" "Velmora")' | head -n1) || return 1
  id=$(awk '{print $1}' <<<"$line")
  read -r x y w h < <(xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /^  Width:/{w=$2} /^  Height:/{h=$2} END{print x, y, w, h}')
  # left, right, top, bottom; absent without a window manager.
  extents=$(xprop -id "$id" _NET_FRAME_EXTENTS | grep -o '[0-9]*, [0-9]*, [0-9]*, [0-9]*' | tr -d ,) || extents="0 0 0 0"
  read -r l r t b <<<"$extents"
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

# Starts the app, waits until its frame is the expected one and stays so for a second.
check() {
  local label=$1 expected=$2 frame="" steady=0
  "$app" >"$scratch/app.log" 2>&1 &
  local app_pid=$!
  pids+=("$app_pid")
  for _ in $(seq 200); do
    frame=$(frame_of 2>/dev/null) || frame=""
    if [ "$frame" = "$expected" ]; then
      steady=$((steady + 1))
      [ "$steady" -ge 10 ] && break
    else
      steady=0
    fi
    sleep 0.1
  done
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  if [ "$steady" -lt 10 ]; then
    echo "$label: frame is '${frame:-no window}', expected '$expected' (x y width height)" >&2
    cat "$scratch/app.log" >&2
    return 1
  fi
  echo "$label: frame $frame"
}

check "no window manager" "0 0 1600 1000"

openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
pids+=($!)
# openbox announces itself before it publishes the work area: wait for both.
workarea=""
for _ in $(seq 100); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    workarea=$(xprop -root _NET_WORKAREA 2>/dev/null | grep -o '= [0-9]*, [0-9]*, [0-9]*, [0-9]*' | tr -d '=,') || workarea=""
    [ -n "$workarea" ] && break
  fi
  sleep 0.1
done
[ -n "$workarea" ] || { echo "openbox published no work area" >&2; cat "$scratch/openbox.log" >&2; exit 1; }
read -r wx wy ww wh <<<"$workarea"
check "openbox" "$wx $wy $ww $wh"
