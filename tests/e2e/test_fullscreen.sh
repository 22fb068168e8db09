#!/usr/bin/env bash
# Full screen with the real program under a window manager: a double click
# on a wall window shows its picture over the whole monitor it stands on,
# above the main window too; Esc, and a second double click, bring every
# window back on its rectangle with its picture; the F key does the same as
# the double click on the window under the pointer; a floating window comes
# back floating where it was.
source "$(dirname "$0")/e2e-lib.sh"

e2e_start_display 1920x1200
e2e_prepare_home
mkdir -p "$E2E_WORK/Presets" "$(dirname "$E2E_SETTINGS")"
# "2 columns, 1 row" of 960 x 600: monitor 2 is 960,0 960x600, partly under
# the main window in the middle of the screen. The program opens on the
# preset page.
cat >"$E2E_SETTINGS" <<'CONF'
[SOFTWARE/Ostrel/PXW]
StartupMode=1
PXWMode=0
Layout=4
Width=960
Height=600
CONF
# Rows 1 and 2: solid red and solid blue clips (made by the launcher).
printf '%8d %8d %8d %8d %8d %100s\n' 1 16 0 0 0 clips/solid-red.mp4 2 16 0 0 0 clips/solid-blue.mp4 \
  >"$E2E_WORK/sources.pxw"
# A 2 x 2 wall on monitor 2: red, blue / blue, red.
printf '2 0 0 0 0 0 0 0 0 0\n1 1 960 0 480 300 0 0 0 0\n1 2 960 300 480 300 0 0 0 0\n1 2 1440 0 480 300 0 0 0 0\n1 1 1440 300 480 300 0 0 0 0\n' \
  >"$E2E_WORK/Presets/four.preset"

e2e_start_app
e2e_main_window
read -r mx my mw mh < <(e2e_outer_geometry "$MAIN")
[ "$mx" -lt 1400 ] && [ $((mx + mw)) -gt 1100 ] && [ "$my" -lt 500 ] ||
  e2e_fail "the main window is not over monitor 2: $mx $my $mw $mh"

e2e_restore_preset four 4
wall=$(e2e_layout_rects)
[ "$wall" = $'960 0 480 300\n960 300 480 300\n1440 0 480 300\n1440 300 480 300' ] ||
  e2e_fail "the preset brought
$wall"
# The pictures of the windows' cells that the main window leaves in sight.
wall_pictures() {
  e2e_wait_colour 1200 40 red 15
  e2e_wait_colour 1680 150 blue 15
  e2e_wait_colour 1680 450 red 15
}
wall_pictures
echo "the wall: four windows on monitor 2"

# not_colour X Y W H NAME: how many of a 48 x 24 sample of the rectangle's
# pixels are not of colour NAME.
not_colour() {
  import -window root -crop "${3}x${4}+$1+$2" -depth 8 miff:- 2>/dev/null |
    convert - -sample '48x24!' -depth 8 txt:- |
    sed -nE 's/^[0-9]+,[0-9]+: *\(([0-9.]+),([0-9.]+),([0-9.]+).*/\1 \2 \3/p' |
    awk -v want="$5" '{r = int($1); g = int($2); b = int($3)}
      want == "blue" && !(b > 180 && r < 80 && g < 80) {n++}
      want == "red" && !(r > 180 && g < 80 && b < 80) {n++}
      END {print n + 0}'
}
# full_screen_of COLOUR: monitor 2 shows COLOUR all over (above the strip
# that names the source under the pointer along the bottom), the main
# window's part of it included; the window is on the monitor's rectangle.
full_screen_of() {
  local wid=$1 colour=$2 i n
  for i in $(seq 50); do
    [ "$(e2e_geometry "$wid")" = "960 0 960 600" ] && break
    sleep 0.1
  done
  [ "$(e2e_geometry "$wid")" = "960 0 960 600" ] ||
    e2e_fail "the full-screen window is at $(e2e_geometry "$wid")"
  for i in $(seq 50); do
    n=$(not_colour 960 0 960 520 "$colour")
    [ "$n" = 0 ] && return 0
    sleep 0.2
  done
  e2e_fail "$n of 1152 points of monitor 2 are not $colour"
}
back_on_the_wall() {
  local i
  for i in $(seq 50); do
    [ "$(e2e_layout_rects)" = "$wall" ] && break
    sleep 0.1
  done
  [ "$(e2e_layout_rects)" = "$wall" ] || e2e_fail "after full screen the windows are at
$(e2e_layout_rects)"
  wall_pictures
}

# 1. Double click on the blue window in the top right cell; Esc.
blue=$(e2e_window_at 1680 150) || e2e_fail "no window at 1680,150"
e2e_pointer_to 1680 150
xdotool sleep 0.2 click --repeat 2 --delay 80 1
full_screen_of "$blue" blue
echo "double click: blue over all of monitor 2, above the main window"
xdotool key Escape
back_on_the_wall
echo "Esc: every window back on its rectangle"

# 2. Double click on the red window in the lower right cell; double click.
red=$(e2e_window_at 1680 450) || e2e_fail "no window at 1680,450"
e2e_pointer_to 1680 450
xdotool sleep 0.2 click --repeat 2 --delay 80 1
full_screen_of "$red" red
sleep 0.5 # a double click, not a quadruple one
xdotool click --repeat 2 --delay 80 1
back_on_the_wall
echo "double click again: back"

# 3. F over the blue window with the main window active; F again.
wmctrl -a "Ostrel PXW Manager"
sleep 0.3
e2e_pointer_to 1680 150
xdotool sleep 0.2 key f
full_screen_of "$blue" blue
xdotool key f
back_on_the_wall
echo "F over a window: full screen and back"

# 4. A floating window, moved: full screen without its caption, and back
# floating where it was, caption and all.
e2e_float_window 1680 450
xdotool windowmove "$FLOATED" 1300 500
for i in $(seq 50); do
  [ "$(e2e_geometry "$FLOATED" | cut -d' ' -f2)" -gt 450 ] && break
  sleep 0.1
done
sleep 0.3
floating=$(e2e_outer_geometry "$FLOATED")
read -r fx fy fw fh < <(e2e_geometry "$FLOATED")
e2e_pointer_to $((fx + fw / 2)) $((fy + fh / 2))
xdotool sleep 0.2 click --repeat 2 --delay 80 1
full_screen_of "$FLOATED" red
[ "$(e2e_frame_top "$FLOATED")" = 0 ] || e2e_fail "a caption over the full-screen picture"
xdotool key Escape
for i in $(seq 50); do
  [ "$(e2e_outer_geometry "$FLOATED")" = "$floating" ] && [ "$(e2e_frame_top "$FLOATED")" = "$CAPTION" ] && break
  sleep 0.1
done
[ "$(e2e_frame_top "$FLOATED")" = "$CAPTION" ] || e2e_fail "back without its caption"
[ "$(e2e_outer_geometry "$FLOATED")" = "$floating" ] ||
  e2e_fail "the floating window came back at $(e2e_outer_geometry "$FLOATED"), not $floating"
echo "a floating window: back floating at $floating"

e2e_check_app_log
wmctrl -c "Ostrel PXW Manager"
e2e_wait_exit "$APP_PID" 20 || e2e_fail "program did not end after the close request"
