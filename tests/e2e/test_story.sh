#!/usr/bin/env bash
# An operator's whole day with the real program, from a fresh working
# directory, under a window manager:
#  1. configures a local clip, the OpenGL demo and a camera (an RTSP server on
#     127.0.0.1) on the setup page, and a "2 columns, 1 row" wall of two
#     960 x 1200 monitors on the monitor page;
#  2. drags the three sources onto a 2 x 2 workspace and sends it to both
#     monitors;
#  3. floats a window and undoes the float;
#  4. the camera dies: its wall window shows the strip of a lost stream; the
#     camera comes back on its port: the window shows its picture again by
#     itself, and the program's log tells both;
#  5. saves the wall as a preset;
#  6. switches the PXW mode (confirmed): wall and workspace are cleared and
#     the preset is refused in that mode; switches back;
#  7. restores the preset;
#  8. removes the camera: the wall windows that showed it stop;
#  9. quits, starts again and finds sources, settings and preset as left.
# Every step is checked on the screen and in the files.
source "$(dirname "$0")/e2e-lib.sh"

e2e_start_display 1920x1200
e2e_prepare_home

# The camera: a green live picture, RTSP on a free port of 127.0.0.1.
e2e_start_rtsp_camera 0xff00ff00
port=$RTSP_PORT

# ---- where things are ------------------------------------------------------
# Controls by their place in the main window's client area (the resource
# file places the pages at (0,100) and the workspace parts around (299,200)).
list_row() { echo 70 $((142 + 23 * $1)); } # input list, monitor list, preset list
setup_tab=(64 83)
preset_tab=(180 83)
type_choice=(104 398)
address_field=(104 453)
apply_button=(56 633)
remove_button=(153 633)
monitors_button=(810 120)
mode_choice=(622 120)
layout_choice=(437 170)
monitor_choice=(400 627)
send_button=(530 627)
monitor_width=(54 513)
monitor_height=(154 513)
monitor_apply=(56 573)
monitor_done=(153 573)
preset_name=(104 563)
preset_save=(104 602)
preset_restore=(56 369)
# Workspace panel N of the 2 x 2 layout (column by column): its centre on screen.
panel_centre() {
  local col=$(($1 / 2)) row=$(($1 % 2))
  echo $((CX + 299 + 134 + 268 * col)) $((CY + 200 + 100 + 200 * row))
}
# The wall: monitor M (0, 1) of 960 x 1200, window N of its 2 x 2 layout.
wall_rect() {
  local col=$(($2 / 2)) row=$(($2 % 2))
  echo $((960 * $1 + 480 * col)) $((600 * row)) 480 600
}

# A point of the rectangle X Y W H that the main window (always on top) does
# not hide.
visible_point() {
  local fx fy px py
  read -r mx0 my0 mw mh < <(e2e_geometry "$MAIN")
  for fy in 50 12 88; do
    for fx in 50 12 88; do
      px=$(($1 + $3 * fx / 100))
      py=$(($2 + $4 * fy / 100))
      if [ "$px" -lt $((mx0 - 2)) ] || [ "$px" -gt $((mx0 + mw + 2)) ] ||
        [ "$py" -lt $((my0 - 24)) ] || [ "$py" -gt $((my0 + mh + 2)) ]; then
        echo "$px $py"
        return 0
      fi
    done
  done
  e2e_fail "rectangle $* is hidden behind the main window"
}

# The demo draws a spinning box on black: some of the square around a point
# is lit, and the picture moves.
wait_demo() {
  local i first second
  for i in $(seq 50); do
    first=$(e2e_lit_pixels "$1" "$2" 60)
    if [ "$first" -gt 20 ]; then
      sleep 0.3
      second=$(import -window root -crop "60x60+$(($1 - 30))+$(($2 - 30))" -depth 8 rgb:- 2>/dev/null | md5sum)
      sleep 0.3
      [ "$second" != "$(import -window root -crop "60x60+$(($1 - 30))+$(($2 - 30))" -depth 8 rgb:- 2>/dev/null | md5sum)" ] &&
        return 0
    fi
    sleep 0.2
  done
  e2e_fail "no moving demo picture around $1,$2"
}

# What each of the four places of a 2 x 2 grid shows: the clip (red), the
# demo, the camera (green) and nothing (black).
check_wall_monitor() { # MONITOR [camera colour]
  local n colours=(red demo "${2:-green}" black) x y
  for n in 0 1 2 3; do
    read -r x y < <(visible_point $(wall_rect "$1" "$n"))
    if [ "${colours[n]}" = demo ]; then wait_demo "$x" "$y"; else e2e_wait_colour "$x" "$y" "${colours[n]}" 15; fi
  done
}

expected_wall() {
  local m n
  for m in 0 1; do for n in 0 1 2 3; do wall_rect "$m" "$n"; done; done | sort -n -k1,1 -k2,2
}

wait_wall() { # EXPECTED-RECTS: the visible layout windows settle on them
  local i
  for i in $(seq 100); do
    [ "$(e2e_layout_rects)" = "$1" ] && return 0
    sleep 0.1
  done
  e2e_fail "layout windows at:
$(e2e_layout_rects)
expected:
$1"
}

source_line() { printf '%8d %8d %8d %8d %8d %100s\n' "$1" "$2" "$3" "$3" "$3" "$4"; }

wait_file() { # FILE EXPECTED-CONTENT
  local i
  for i in $(seq 30); do
    [ "$(cat "$1" 2>/dev/null)" = "$2" ] && return 0
    sleep 0.1
  done
  e2e_fail "$1 holds:
$(cat "$1" 2>/dev/null)
expected:
$2"
}

start_program() {
  e2e_start_app
  e2e_main_window
  # The main window stays on top: centre it so every layout window of the
  # wall keeps a part in sight.
  xdotool windowmove --sync "$MAIN" 510 215 >/dev/null 2>&1 || true
  sleep 0.5
  e2e_main_window
}

t0=$SECONDS
step() { echo "[$((SECONDS - t0))s] $*"; }

# ---- 1. sources and wall -----------------------------------------------------
start_program
demo_sources=$(cat "$E2E_WORK/sources.pxw")
[ -n "$demo_sources" ] || e2e_fail "the fresh working directory has no demo sources"
clip="$E2E_WORK/clips/solid-red.mp4"
[ -s "$clip" ] || e2e_fail "the launcher made no clips"

# Row 3: "Local video (file)" (type 16).
e2e_click $(list_row 3)
e2e_wheel "${type_choice[@]}" 16
e2e_type_into "${address_field[@]}" "$clip"
e2e_click "${apply_button[@]}"
wait_file "$E2E_WORK/sources.pxw" "$demo_sources
$(source_line 3 16 0 "$clip")"

# Row 4: "Ostrel OpenGL demo" (type 17, the last entry), which fills the address.
e2e_click $(list_row 4)
e2e_wheel "${type_choice[@]}" 17
e2e_click "${apply_button[@]}"
wait_file "$E2E_WORK/sources.pxw" "$demo_sources
$(source_line 3 16 0 "$clip")
$(source_line 4 17 0 "Ostrel OpenGL demo")"

# Row 5: the camera, "N/A" (plain RTSP). Picking the type again enables the
# address field, which the demo disabled.
e2e_click $(list_row 5)
e2e_wheel "${type_choice[@]}" 1
e2e_wheel "${type_choice[@]}" -1
e2e_type_into "${address_field[@]}" "127.0.0.1:$port"
e2e_click "${apply_button[@]}"
sources="$demo_sources
$(source_line 3 16 0 "$clip")
$(source_line 4 17 0 "Ostrel OpenGL demo")
$(source_line 5 0 0 "127.0.0.1:$port")"
wait_file "$E2E_WORK/sources.pxw" "$sources"
e2e_click $(list_row 9) # move the selection off the rows checked below
for row in 0 1 2 3 4 5; do e2e_list_icon_on "$row" || e2e_fail "row $row lacks the configured icon"; done
for row in 6 7 8; do e2e_list_icon_on "$row" && e2e_fail "free row $row shows the configured icon"; done
step "sources configured"

# The wall: "2 columns, 1 row" (row 4 of the monitor list), 960 x 1200.
e2e_click "${monitors_button[@]}"
e2e_click $(list_row 4)
e2e_type_into "${monitor_width[@]}" 960
e2e_type_into "${monitor_height[@]}" 1200
e2e_click "${monitor_apply[@]}"
e2e_click "${monitor_done[@]}"
step "wall of two monitors applied"

# ---- 2. workspace and wall ---------------------------------------------------
e2e_wheel "${layout_choice[@]}" 1 # "2 x 2"
for pair in "3 0" "4 1" "5 2"; do
  read -r row panel <<<"$pair"
  read -r lx ly < <(list_row "$row")
  e2e_drag $((CX + lx)) $((CY + ly)) $(panel_centre "$panel")
done
e2e_wait_colour $(panel_centre 0) red 15
wait_demo $(panel_centre 1)
e2e_wait_colour $(panel_centre 2) green 15
e2e_wait_colour $(panel_centre 3) black 5
step "workspace plays the clip, the demo and the camera"

e2e_click "${send_button[@]}" # monitor 1
e2e_wheel "${monitor_choice[@]}" 1
e2e_click "${send_button[@]}" # monitor 2
wall=$(expected_wall)
wait_wall "$wall"
check_wall_monitor 0
check_wall_monitor 1
step "workspace sent to both monitors"

# ---- 3. float and undo -------------------------------------------------------
e2e_float_window 1680 300
e2e_undo_float "$FLOATED" "1440 0 480 600"
wait_wall "$wall"
e2e_wait_colour 1680 300 green 15
step "floated with a caption of $CAPTION px and put back"

# ---- 4. the camera dies and comes back ----------------------------------------
# Window 2 of monitor 2 (1440,0 480 x 600) shows the camera, away from the
# main window. Its strip lies along the bottom edge; the text starts at the
# left, so the bottom right corner shows the strip's own colour.
strip_is_alarm() { # amber (stalled) or red (retrying)
  local r g b
  read -r r g b < <(e2e_pixel 1916 597)
  [ "$r" -gt 120 ] && [ "$g" -lt 120 ] && [ "$b" -lt 60 ]
}
strip_is_alarm && e2e_fail "the live camera's window shows an alarm strip"
e2e_kill_rtsp_camera
killed=$SECONDS
for i in $(seq 40); do
  strip_is_alarm && break
  [ "$i" = 40 ] && e2e_fail "no strip on the lost camera's window: $(e2e_pixel 1916 597)"
  sleep 0.2
done
step "camera killed: its window shows the strip after $((SECONDS - killed)) s"
sleep 3 # a few attempts fail before the camera is back
e2e_restart_rtsp_camera
[ "$RTSP_PORT" = "$port" ] || e2e_fail "the camera moved to port $RTSP_PORT"
back=$SECONDS
e2e_wait_colour 1680 300 green 20
step "camera back: its window plays again after $((SECONDS - back)) s"
# The story of the camera's wall windows in the program's log: lost,
# retried, live again.
# The picture seen above may still be the one kept from before the loss: the
# window comes back at its next attempt, which the back-off may hold for a
# few seconds after the camera returned.
program_log="$XDG_STATE_HOME/pxw-manager/pxw-manager.log"
live_again() {
  window_lines=$(grep -F "wall window at " "$program_log" | grep -F "127.0.0.1:$port" || true)
  retry_line=$(grep -n -F -- "-> Retrying" <<<"$window_lines" | head -n1 | cut -d: -f1 || true)
  [ -n "$retry_line" ] || e2e_fail "the log has no retry of the camera's wall windows:
$(cat "$program_log")"
  tail -n +"$retry_line" <<<"$window_lines" | grep -q -F "Connecting -> Live"
}
for i in $(seq 100); do live_again && break; sleep 0.2; done
live_again || e2e_fail "the log has no return to Live after the retry:
$window_lines"
for i in $(seq 50); do strip_is_alarm || break; sleep 0.2; done
strip_is_alarm && e2e_fail "the strip stays red after the camera came back"
wait_wall "$wall"

# ---- 5. preset ---------------------------------------------------------------
e2e_click "${preset_tab[@]}"
e2e_type_into "${preset_name[@]}" story
e2e_click "${preset_save[@]}"
e2e_answer_box "Add Preset"
preset=$'2 0 0 0 0 0 0 0 0 0\n1 3 0 0 480 600 0 0 0 0\n1 4 0 600 480 600 0 0 0 0\n1 5 480 0 480 600 0 0 0 0\n1 -1 480 600 480 600 0 0 0 0\n1 3 960 0 480 600 0 0 0 0\n1 4 960 600 480 600 0 0 0 0\n1 5 1440 0 480 600 0 0 0 0\n1 -1 1440 600 480 600 0 0 0 0'
wait_file "$E2E_WORK/Presets/story.preset" "$preset"
step "preset saved"

# ---- 6. mode switch and back ---------------------------------------------------
e2e_click "${setup_tab[@]}"
e2e_wheel "${mode_choice[@]}" 1
e2e_answer_box "Warning"
wait_wall ""
for n in 0 1 2 3; do e2e_wait_colour $(panel_centre "$n") black 10; done
# The preset of mode 1 is refused in mode 2.
e2e_click "${preset_tab[@]}"
e2e_select_preset story
e2e_click "${preset_restore[@]}"
e2e_answer_box "Error"
wait_wall ""
step "mode 2: wall and workspace cleared, the preset of mode 1 refused"
e2e_click "${setup_tab[@]}"
e2e_wheel "${mode_choice[@]}" -1
e2e_answer_box "Warning"
wait_wall ""
step "back in mode 1"

# ---- 7. restore ------------------------------------------------------------------
e2e_click "${preset_tab[@]}"
e2e_select_preset story
e2e_click "${preset_restore[@]}"
wait_wall "$wall"
check_wall_monitor 0
check_wall_monitor 1
step "preset restored"

# ---- 8. remove the camera ----------------------------------------------------------
e2e_click "${setup_tab[@]}"
e2e_click $(list_row 5)
e2e_click "${remove_button[@]}"
sources="$demo_sources
$(source_line 3 16 0 "$clip")
$(source_line 4 17 0 "Ostrel OpenGL demo")"
wait_file "$E2E_WORK/sources.pxw" "$sources"
check_wall_monitor 0 black
check_wall_monitor 1 black
wait_wall "$wall"
step "camera removed: its windows went black, the others play on"

# ---- 9. quit and start again -----------------------------------------------------
wmctrl -c "Ostrel PXW Manager"
e2e_wait_exit "$APP_PID" 20 || e2e_fail "the program did not end after the close request"
e2e_check_app_log
for setting in StartupMode=0 PXWMode=0 Layout=4 Width=960 Height=1200; do
  grep -qx "$setting" "$E2E_SETTINGS" || e2e_fail "settings lack $setting: $(cat "$E2E_SETTINGS")"
done
[ "$(cat "$E2E_WORK/sources.pxw")" = "$sources" ] || e2e_fail "quitting changed the sources file"
step "quit; settings written"

start_program
e2e_click $(list_row 9)
for row in 0 1 2 3 4; do e2e_list_icon_on "$row" || e2e_fail "after the restart row $row lacks its icon"; done
for row in 5 6 7; do e2e_list_icon_on "$row" && e2e_fail "after the restart free row $row shows the configured icon"; done
[ "$(cat "$E2E_WORK/Presets/story.preset")" = "$preset" ] || e2e_fail "the preset changed"
# The wall is the stored one: the preset comes back on both monitors, and
# monitor 2 of the choice is 960 pixels to the right.
e2e_click "${preset_tab[@]}"
e2e_select_preset story
e2e_click "${preset_restore[@]}"
wait_wall "$wall"
check_wall_monitor 0 black
check_wall_monitor 1 black
e2e_click "${setup_tab[@]}"
e2e_click 757 627 # "Clear wall"
wait_wall ""
e2e_wheel "${monitor_choice[@]}" 1
e2e_click "${send_button[@]}" # the 1 x 1 workspace to monitor 2
wait_wall "960 0 960 1200"
step "restarted: sources, wall and preset as left"

wmctrl -c "Ostrel PXW Manager"
e2e_wait_exit "$APP_PID" 20 || e2e_fail "the program did not end after the second close request"
e2e_check_app_log
echo "story done in $((SECONDS - t0)) s"
