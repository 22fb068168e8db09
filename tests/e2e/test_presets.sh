#!/usr/bin/env bash
# A wall of two monitors is saved as a preset, cleared, and brought back after
# a restart of the program: the windows return at their rectangles, playing
# their source. A preset saved in another mode is refused with its message.
source "$(dirname "$0")/e2e-lib.sh"

e2e_start_display 1920x1200
e2e_prepare_home

# Two monitors of 640 x 400 side by side; source 0 is a pure red clip. The
# main window is moved below the wall so that the wall stays in sight.
mkdir -p "$(dirname "$E2E_SETTINGS")" "$E2E_WORK"
printf '[SOFTWARE/Ostrel/PXW]\nStartupMode=0\nPXWMode=0\nLayout=4\nWidth=640\nHeight=400\n' >"$E2E_SETTINGS"
printf '%8d %8d %8d %8d %8d %100s\n' 0 16 0 0 0 clips/solid-red.mp4 >"$E2E_WORK/sources.pxw"

# Clicks at a point of the main window's client area.
click_at() {
  xdotool mousemove --sync $((CX + $1)) $((CY + $2)) click 1
  sleep 0.4
}

# Answers the message box titled $1 with Return; fails when it does not come
# or does not go.
answer_box() {
  local box i
  box=$(e2e_wait_window "$1" 10)
  xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
  sleep 0.3
  xdotool key Return
  for i in $(seq 50); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  e2e_fail "message box '$1' did not close"
}

start_program() {
  e2e_start_app
  MAIN=$(e2e_wait_window "Ostrel PXW Manager")
  sleep 1
  xdotool windowmove --sync "$MAIN" 1000 420
  sleep 0.5
  read -r CX CY _ _ < <(e2e_geometry "$MAIN")
}

layout_windows() {
  xdotool search --onlyvisible --name '^Layout Window$' 2>/dev/null || true
}

# Waits until the pixel at X,Y is (mostly) red.
wait_red() {
  local i r g b
  for i in $(seq 60); do
    read -r r g b < <(e2e_pixel "$1" "$2")
    if [ "$r" -gt 200 ] && [ "$g" -lt 60 ] && [ "$b" -lt 60 ]; then return 0; fi
    sleep 0.1
  done
  e2e_fail "pixel $1,$2 is ($r,$g,$b), expected red ($3)"
}

# The rectangles of the visible layout windows, sorted.
wall_rects() {
  local wid
  for wid in $(layout_windows); do e2e_geometry "$wid"; done | sort -n
}

# Selects the row of preset $1 in the preset list: rows come in the order of
# the directory, so the row is found the way the program lists them.
select_preset() {
  local row
  row=$(ls -U -A "$E2E_WORK/Presets" | grep '\.preset$' | grep -n -x -F "$1.preset" | cut -d: -f1)
  [ -n "$row" ] || e2e_fail "preset $1 is not in the folder"
  click_at 100 140 # the first row
  local i
  for ((i = 1; i < row; i++)); do xdotool key Down; done
  sleep 0.3
}

start_program
[ -z "$(layout_windows)" ] || e2e_fail "layout windows before any was added"

# Compose the workspace: drag source 0 onto the single workspace panel, in
# small steps so that the list sees a drag start.
xdotool mousemove --sync $((CX + 60)) $((CY + 140)) mousedown 1
sleep 0.2
for step in $(seq 30); do
  xdotool mousemove --sync $((CX + 60 + step * 17)) $((CY + 140 + step * 9))
  sleep 0.03
done
sleep 0.3
xdotool mouseup 1
sleep 0.5
wait_red $((CX + 560)) $((CY + 400)) "workspace panel"

# Send it to monitor 1, then to monitor 2.
click_at 530 627 # ID_SETUP_ADD
xdotool mousemove --sync $((CX + 400)) $((CY + 627)) click 1 # ID_SETUP_MONITOR
sleep 0.6
xdotool key Down Return
sleep 0.4
click_at 530 627
sleep 1

expected=$'0 0 640 400\n640 0 640 400'
[ "$(wall_rects)" = "$expected" ] || e2e_fail "wall before saving: $(wall_rects)"

# Save it under a name on the preset page.
click_at 180 83 # ID_PRESET_TAB
click_at 100 563 # ID_PRESET_NAME
xdotool type --delay 30 "shift1"
click_at 100 602 # ID_ADDPRESET
answer_box "Add Preset"
[ "$(cat "$E2E_WORK/Presets/shift1.preset")" = $'2 0 0 0 0 0 0 0 0 0\n1 0 0 0 640 400 0 0 0 0\n1 0 640 0 640 400 0 0 0 0' ] ||
  e2e_fail "preset file: $(cat "$E2E_WORK/Presets/shift1.preset")"

# Clear the wall, and restart the program.
click_at 64 83 # ID_SETUP_TAB
click_at 757 627 # ID_SETUP_CLEAR
sleep 1
[ -z "$(layout_windows)" ] || e2e_fail "the wall was not cleared"
wmctrl -c "Ostrel PXW Manager"
e2e_wait_exit "$APP_PID" 20 || e2e_fail "program did not end"

# A preset from another mode, written by hand.
printf '2 1 0 0 0 0 0 0 0 0\n1 0 100 100 300 200 0 0 0 0\n' >"$E2E_WORK/Presets/othermode.preset"

start_program
click_at 180 83
select_preset shift1
click_at 56 369 # ID_RESTOREPRESET
sleep 1.5
[ "$(wall_rects)" = "$expected" ] || e2e_fail "restored wall: $(wall_rects)"
wait_red 320 200 "monitor 1"
wait_red 960 200 "monitor 2"

# The preset of mode 1 is refused and the wall stays as it is.
select_preset othermode
click_at 56 369
answer_box "Error"
[ "$(wall_rects)" = "$expected" ] || e2e_fail "wall after the refused preset: $(wall_rects)"

echo "wall saved, cleared, restored after a restart at: $(wall_rects | tr '\n' ';')"
