#!/usr/bin/env bash
# Builds disk images in Velmora under openbox on a display of its own, pressing real keys, and
# uses a menu or another window while each build runs. When a build ends, the finished sheet
# must be the active window, the first Return must close it, and neither that Return nor the
# next may reach a menu (where File > New Project would replace the project).
# Usage: bash scripts/check-build-sheet-keys.sh build/bin/velmora build/bin/build_project
set -euo pipefail

usage="usage: check-build-sheet-keys.sh path/to/velmora path/to/build_project"
app=$(realpath "${1:?$usage}")
build_project=$(realpath "${2:?$usage}")
source "$(dirname "$0")/xsession.sh"
command -v python3 >/dev/null || { echo "missing python3: bash scripts/setup.sh" >&2; exit 1; }

# The app runs from a folder of its own whose hdiutil waits for a gate file on its first call
# of each build, so the build runs until this script lets it go on.
folder="$scratch/app"
mkdir -p "$folder/macos-tools"
ln "$app" "$folder/velmora" 2>/dev/null || cp "$app" "$folder/velmora"
for tool in "$(dirname "$app")"/macos-tools/*; do
  ln -s "$tool" "$folder/macos-tools/$(basename "$tool")"
done
rm "$folder/macos-tools/hdiutil"
cat >"$folder/macos-tools/hdiutil" <<EOF
#!/bin/sh
if [ ! -e "$scratch/gate" ]; then
  touch "$scratch/waiting"
  while [ ! -e "$scratch/gate" ]; do sleep 0.05; done
fi
exec "$(dirname "$app")/macos-tools/hdiutil" "\$@"
EOF
chmod +x "$folder/macos-tools/hdiutil"

# The template project with one file to ship.
echo "payload" >"$scratch/payload.txt"
"$build_project" --template 2>/dev/null >"$scratch/template.velmora"
python3 - "$scratch" <<'EOF'
import json, sys, uuid
scratch = sys.argv[1]
project = json.load(open(f"{scratch}/template.velmora"))
project["items"].append({"displayName": "payload.txt", "hidden": False,
                         "id": str(uuid.uuid4()).upper(), "sourcePath": f"{scratch}/payload.txt",
                         "symlinkTarget": "", "x": 150, "y": 166})
json.dump(project, open(f"{scratch}/project.velmora", "w"), indent=2)
EOF

xsession_start
xsession_openbox
app_start "$folder/velmora"
wait_until window_id 'Untitled.velmora' || fail "the main window did not open"
main=$(window_id 'Untitled.velmora')
wait_until active_is 'Untitled.velmora' || fail "the main window is not active"

# Answers the open or save panel titled $1 with the path $2.
answer_panel() {
  wait_until window_id "$1" || fail "no $1 panel"
  wait_until active_is "$1" || fail "the $1 panel is not active"
  xdotool type --delay 10 "$2"
  xdotool key Return
  wait_s=10 wait_until gone "$1" || fail "the $1 panel stayed open"
}

xdotool key ctrl+o
answer_panel 'Open' "$scratch/project.velmora"
wait_until window_id 'project.velmora' || fail "the project did not open"


# One build: $1 names what is used while it runs, $2 is a function that uses it.
build_round() {
  local label=$1 meanwhile=$2 output="$scratch/out-$1.dmg"
  rm -f "$scratch/gate" "$scratch/waiting"
  xdotool key ctrl+b
  answer_panel 'Save As' "$output"
  wait_until test -e "$scratch/waiting" || fail "$label: the build did not start"
  window_id 'Build' >/dev/null || fail "$label: no build sheet while building"
  "$meanwhile"
  touch "$scratch/gate"
  wait_s=60 wait_until test -e "$output" || fail "$label: the build did not finish"
  wait_s=10 wait_until active_is 'Build' ||
    fail "$label: the finished sheet is not the active window (active: $(active_title))"
  wait_s=3 wait_until no_popup || fail "$label: a menu is still open after the build"
  xdotool key Return
  wait_s=5 wait_until gone 'Build' || fail "$label: Return did not close the finished sheet"
  no_popup || fail "$label: Return opened a menu"
  xdotool key Return
  sleep 0.5
  no_popup || fail "$label: the second Return opened a menu"
  window_id 'project.velmora' >/dev/null || fail "$label: the project was replaced"
  echo "$label: the finished sheet took the keyboard; Return closed it, the project stayed"
}

# The File menu opened with the pointer, closed with Escape: the menu bar is left in keyboard
# navigation with File highlighted.
menu_closed_with_escape() {
  xdotool mousemove --window "$main" 84 9 click 1
  wait_s=5 wait_until popup || fail "the File menu did not open"
  xdotool key Escape
  wait_s=5 wait_until no_popup || fail "Escape did not close the File menu"
}

# The File menu still open when the build ends.
menu_left_open() {
  xdotool mousemove --window "$main" 84 9 click 1
  wait_s=5 wait_until popup || fail "the File menu did not open"
}

# The settings window, opened with its shortcut, active when the build ends.
settings_window() {
  xdotool key ctrl+comma
  wait_until window_id 'Settings' || fail "the settings window did not open"
  wait_until active_is 'Settings' || fail "the settings window is not active"
}

build_round escape menu_closed_with_escape
build_round open-menu menu_left_open
build_round settings settings_window
