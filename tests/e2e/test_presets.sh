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

start_program() {
  e2e_start_app
  e2e_main_window
  xdotool windowmove --sync "$MAIN" 1000 420
  sleep 0.5
  read -r CX CY _ _ < <(e2e_geometry "$MAIN")
}

start_program
[ -z "$(e2e_layout_rects)" ] || e2e_fail "layout windows before any was added"

# Compose the workspace: drag source 0 onto the single workspace panel.
e2e_drag $((CX + 60)) $((CY + 140)) $((CX + 570)) $((CY + 410))
e2e_wait_colour $((CX + 560)) $((CY + 400)) red 6

# Send it to monitor 1, then to monitor 2.
e2e_click 530 627 # ID_SETUP_ADD
e2e_wheel 400 627 1 # ID_SETUP_MONITOR
e2e_click 530 627
sleep 1

expected=$'0 0 640 400\n640 0 640 400'
[ "$(e2e_layout_rects)" = "$expected" ] || e2e_fail "wall before saving: $(e2e_layout_rects)"

# Save it under a name on the preset page.
e2e_click 180 83 # ID_PRESET_TAB
e2e_click 100 563 # ID_PRESET_NAME
xdotool type --delay 30 "shift1"
e2e_click 100 602 # ID_ADDPRESET
e2e_answer_box "Add Preset"
[ "$(cat "$E2E_WORK/Presets/shift1.preset")" = $'2 0 0 0 0 0 0 0 0 0\n1 0 0 0 640 400 0 0 0 0\n1 0 640 0 640 400 0 0 0 0' ] ||
  e2e_fail "preset file: $(cat "$E2E_WORK/Presets/shift1.preset")"

# Clear the wall, and restart the program.
e2e_click 64 83 # ID_SETUP_TAB
e2e_click 757 627 # ID_SETUP_CLEAR
sleep 1
[ -z "$(e2e_layout_rects)" ] || e2e_fail "the wall was not cleared"
wmctrl -c "Ostrel PXW Manager"
e2e_wait_exit "$APP_PID" 20 || e2e_fail "program did not end"

# A preset from another mode, written by hand.
printf '2 1 0 0 0 0 0 0 0 0\n1 0 100 100 300 200 0 0 0 0\n' >"$E2E_WORK/Presets/othermode.preset"

start_program
e2e_click 180 83
e2e_restore_preset shift1 2
[ "$(e2e_layout_rects)" = "$expected" ] || e2e_fail "restored wall: $(e2e_layout_rects)"
e2e_wait_colour 320 200 red 6
e2e_wait_colour 960 200 red 6

# The preset of mode 1 is refused and the wall stays as it is.
e2e_select_preset othermode
e2e_click 56 369
e2e_answer_box "Error"
[ "$(e2e_layout_rects)" = "$expected" ] || e2e_fail "wall after the refused preset: $(e2e_layout_rects)"

echo "wall saved, cleared, restored after a restart at: $(e2e_layout_rects | tr '\n' ';')"
