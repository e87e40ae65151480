#!/usr/bin/env bash
# Opens Velmora's settings window with its shortcut on a display of its own, without a window
# manager and under openbox, over a main window moved away from the screen's corner: the
# settings window, its frame included, must come up centred over the main window.
# Usage: bash scripts/check-settings-window.sh build/bin/velmora
set -euo pipefail

app=$(realpath "${1:?usage: check-settings-window.sh path/to/velmora}")
source "$(dirname "$0")/xsession.sh"
xsession_start
# The default size, so the main window can be moved on the screen.
xsession_setting 'openMaximized=false'

centre_of() {
  local x y w h
  read -r x y w h <<<"$1"
  echo "$((x + w / 2)) $((y + h / 2))"
}

client_at() {
  [ "$(xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
    END{print x, y}')" = "$2" ]
}

# $1 names the case; the main window is moved to $2 $3 first.
check() {
  local label=$1 main settings main_frame settings_frame mx my sx sy
  app_start "$app"
  wait_until window_id 'Untitled.velmora' || fail "$label: the main window did not open"
  main=$(window_id 'Untitled.velmora')
  # After the launch sizing, then to the place asked for.
  sleep 1
  xdotool windowmove "$main" "$2" "$3"
  wait_until client_at "$main" "$2 $3" || fail "$label: the main window did not move"
  xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
  xdotool key ctrl+comma
  wait_until window_id 'Settings' || fail "$label: the settings window did not open"
  settings=$(window_id 'Settings')
  sleep 1 # framed and placed
  main_frame=$(frame_of "$main")
  settings_frame=$(frame_of "$settings")
  read -r mx my <<<"$(centre_of "$main_frame")"
  read -r sx sy <<<"$(centre_of "$settings_frame")"
  app_stop
  if [ $((mx - sx)) -lt -1 ] || [ $((mx - sx)) -gt 1 ] || [ $((my - sy)) -lt -1 ] || [ $((my - sy)) -gt 1 ]; then
    fail "$label: settings frame '$settings_frame' is not centred over the main window's '$main_frame'"
  fi
  echo "$label: settings frame $settings_frame centred over the main window's $main_frame"
}

check "no window manager" 60 40
xsession_openbox
check "openbox" 300 150
