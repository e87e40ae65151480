# Sourced by the checks that run Velmora on a display of its own: an Xvfb with a private home
# (automatic update checks off), optionally openbox, and helpers to find the app's windows and
# wait for them. Needs bash with `set -euo pipefail`.

for tool in Xvfb openbox xwininfo xprop xdotool; do
  command -v "$tool" >/dev/null || { echo "missing $tool: bash scripts/setup.sh" >&2; exit 1; }
done

scratch=$(mktemp -d)
pids=()
stop_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap 'stop_all; rm -rf "$scratch"' EXIT

# Starts the X server and points DISPLAY and the app's home at this check's own.
xsession_start() {
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
  [ -s "$scratch/display" ] || { echo "Xvfb did not start" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }
  export DISPLAY=":$(cat "$scratch/display")"
  wait_s=10 wait_until xprop -root ||
    { echo "Xvfb does not answer on $DISPLAY" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }
  mkdir -p "$scratch/home/.config/Velmora" "$scratch/runtime"
  chmod 700 "$scratch/runtime"
  printf '[General]\nautoCheckUpdates=false\n' >"$scratch/home/.config/Velmora/Velmora.conf"
  export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_RUNTIME_DIR="$scratch/runtime"
  export QT_QPA_PLATFORM=xcb
}

# Adds a line to the app's settings (key=value).
xsession_setting() {
  printf '%s\n' "$1" >>"$scratch/home/.config/Velmora/Velmora.conf"
}

# Starts openbox and waits until it has published the work area ("x y width height" in
# $workarea); it announces itself before that.
xsession_openbox() {
  openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
  openbox_pid=$!
  pids+=("$openbox_pid")
  workarea=""
  for _ in $(seq 100); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      workarea=$(xprop -root _NET_WORKAREA 2>/dev/null | grep -o '= [0-9]*, [0-9]*, [0-9]*, [0-9]*' | tr -d '=,') || workarea=""
      [ -n "$workarea" ] && break
    fi
    sleep 0.1
  done
  [ -n "$workarea" ] || {
    echo "openbox published no work area on $DISPLAY" >&2
    cat "$scratch/openbox.log" "$scratch/xvfb.log" >&2
    exit 1
  }
  read -r wx wy ww wh <<<"$workarea"
  workarea="$wx $wy $ww $wh"
}

# Starts the app ($1, further arguments its own) in the background; its id in $app_pid.
app_start() {
  "$@" >"$scratch/app.log" 2>&1 &
  app_pid=$!
  pids+=("$app_pid")
}

app_stop() {
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
}

# The id of the app's mapped top-level window titled $1 (a grep pattern for the whole title).
window_id() {
  local id
  for id in $(xwininfo -root -tree | grep "(\"velmora\" \"Velmora\")" | grep -E "^ *0x[0-9a-f]+ \"$1\":" |
    awk '{print $1}'); do
    if xwininfo -id "$id" | grep -q 'Map State: IsViewable'; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

# The title of the active window, as the window manager says.
active_title() {
  xdotool getactivewindow getwindowname 2>/dev/null || echo "none"
}

active_is() { [ "$(active_title)" = "$1" ]; }
gone() { ! window_id "$1" >/dev/null; }

# How many of the app's menus and other pop-ups are on the screen.
popups_shown() {
  local id count=0
  for id in $(xwininfo -root -tree | grep "(\"velmora\" \"Velmora\")" | awk '{print $1}'); do
    xwininfo -id "$id" | grep -q 'Override Redirect State: yes' || continue
    xwininfo -id "$id" | grep -q 'Map State: IsViewable' && count=$((count + 1))
  done
  echo "$count"
}

no_popup() { [ "$(popups_shown)" = 0 ]; }
popup() { [ "$(popups_shown)" != 0 ]; }

# The geometry of window $1 as "x y width height", its frame included.
frame_of() {
  local x y w h l r t b extents
  read -r x y w h < <(xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    /^  Width:/{w=$2} /^  Height:/{h=$2} END{print x, y, w, h}')
  # left, right, top, bottom; absent without a window manager.
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | grep -o '[0-9]*, [0-9]*, [0-9]*, [0-9]*' | tr -d ,) || extents="0 0 0 0"
  read -r l r t b <<<"$extents"
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

# Runs "$@" every 0.1 s until it succeeds, at most $wait_s seconds (default 20); fails after.
wait_until() {
  local tries=$((${wait_s:-20} * 10))
  for _ in $(seq "$tries"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

fail() {
  echo "FAIL: $*" >&2
  echo "--- app output:" >&2
  cat "$scratch/app.log" >&2 || true
  exit 1
}
