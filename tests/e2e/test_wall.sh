#!/usr/bin/env bash
# The operator's daily work with the real program under a window manager:
# a source dragged from the input list plays in the workspace panel; layout
# 2 x 2 is sent to monitor 2 of a "2 columns, 1 row" wall of 800 x 600
# monitors and its windows land on their rectangles without a caption; a
# window's context menu floats it (a caption appears) and undoes the float
# (back to its rectangle, no caption).
source "$(dirname "$0")/e2e-lib.sh"

e2e_start_display 1920x1200
e2e_prepare_home
mkdir -p "$E2E_WORK" "$(dirname "$E2E_SETTINGS")"
cat >"$E2E_SETTINGS" <<'CONF'
[SOFTWARE/Ostrel/PXW]
StartupMode=0
PXWMode=0
Layout=4
Width=800
Height=600
CONF
# Rows 1 and 2: solid red and solid blue clips (made by the launcher).
printf '%8d %8d %8d %8d %8d %100s\n' 1 16 0 0 0 clips/solid-red.mp4 2 16 0 0 0 clips/solid-blue.mp4 \
  >"$E2E_WORK/sources.pxw"

e2e_start_app
e2e_main_window

# Points of the main window, in its client coordinates.
at() { echo $((CX + $1)) $((CY + $2)); }
list_row() { at 70 $((130 + 12 + 23 * $1)); } # input list rows are 23 px high
workspace() { at $((299 + $1)) $((200 + $2)); }

# 1. Drag "Source 1" onto the single workspace panel: it plays red.
read -r wx wy < <(workspace 268 200)
e2e_wait_colour "$wx" "$wy" black
e2e_drag $(list_row 1) "$wx" "$wy"
e2e_wait_colour "$wx" "$wy" red 15
echo "dropped source 1 in the workspace: red at $wx,$wy"

# 2. Layout 2 x 2 (second entry), then "Source 2" onto its first panel.
e2e_wheel $((268 + 84 + 85)) $((140 + 13 + 17)) 1
e2e_wait_colour "$wx" "$wy" black 5
read -r px py < <(workspace 134 100)
e2e_drag $(list_row 2) "$px" "$py"
e2e_wait_colour "$px" "$py" blue 15

# 3. Monitor "2", then add: four windows at their rectangles on (800, 0).
e2e_wheel $((268 + 92 + 40)) $((600 + 10 + 17)) 1
e2e_click $((268 + 184 + 78)) $((600 + 12 + 15))
expected="800 0 400 300
800 300 400 300
1200 0 400 300
1200 300 400 300"
for i in $(seq 100); do
  [ "$(e2e_layout_rects)" = "$expected" ] && break
  sleep 0.1
done
[ "$(e2e_layout_rects)" = "$expected" ] || e2e_fail "layout windows at:
$(e2e_layout_rects)
expected:
$expected"
echo "four layout windows on monitor 2"
e2e_wait_colour 1000 100 blue 15 # window 0 plays panel 0's source

# 4. Right click, "Float": the window gets a caption.
e2e_float_window 1500 100
echo "floating with a caption of $CAPTION px"

# 5. Right click, "Undo": back on its rectangle without a caption.
e2e_undo_float "$FLOATED" "1200 0 400 300"
echo "undo: back at 1200,0 400x300 without a caption"

wmctrl -c "Ostrel PXW Manager"
e2e_wait_exit "$APP_PID" 20 || e2e_fail "program did not end after the close request"
