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
main=$(e2e_wait_window "Ostrel PXW Manager" 240)
sleep 1
read -r mx my _ _ < <(e2e_geometry "$main")

# Points of the main window, in its client coordinates.
at() { echo $((mx + $1)) $((my + $2)); }
list_row() { at 70 $((130 + 12 + 23 * $1)); } # input list rows are 23 px high
workspace() { at $((299 + $1)) $((200 + $2)); }

is_colour() { # X Y NAME: the pixel is mostly that colour
  local r g b
  read -r r g b < <(e2e_pixel "$1" "$2")
  case $3 in
    red) [ "$r" -gt 180 ] && [ "$g" -lt 80 ] && [ "$b" -lt 80 ] ;;
    blue) [ "$b" -gt 180 ] && [ "$r" -lt 80 ] && [ "$g" -lt 80 ] ;;
    black) [ "$r" -lt 30 ] && [ "$g" -lt 30 ] && [ "$b" -lt 30 ] ;;
  esac
}

wait_colour() { # X Y NAME [SECONDS]
  local i
  for i in $(seq $((${4:-10} * 10))); do
    is_colour "$1" "$2" "$3" && return 0
    sleep 0.1
  done
  e2e_fail "pixel $1,$2 is $(e2e_pixel "$1" "$2"), expected $3"
}

drag() { # FROM_X FROM_Y TO_X TO_Y: press, move in steps, release
  # The list starts a drag after a few moves with the button held inside it;
  # leaving it earlier resets its count.
  local i
  xdotool mousemove "$1" "$2" sleep 0.2 mousedown 1 sleep 0.2
  for i in 1 2 3 4 5; do
    xdotool mousemove $(($1 + 4 * i)) "$2" sleep 0.05
  done
  for i in 1 2 3 4 5 6; do
    xdotool mousemove $(($1 + 20 + ($3 - $1 - 20) * i / 6)) $(($2 + ($4 - $2) * i / 6)) sleep 0.1
  done
  xdotool mouseup 1
  sleep 0.3
}

scroll_choice_down() { # X Y: the next entry of a choice, as the mouse wheel selects it
  xdotool mousemove "$1" "$2" sleep 0.2 click 5
  sleep 0.5
}

# 1. Drag "Source 1" onto the single workspace panel: it plays red.
read -r wx wy < <(workspace 268 200)
wait_colour "$wx" "$wy" black
drag $(list_row 1) "$wx" "$wy"
wait_colour "$wx" "$wy" red 15
echo "dropped source 1 in the workspace: red at $wx,$wy"

# 2. Layout 2 x 2 (second entry), then "Source 2" onto its first panel.
scroll_choice_down $(at $((268 + 84 + 85)) $((140 + 13 + 17)))
wait_colour "$wx" "$wy" black 5
read -r px py < <(workspace 134 100)
drag $(list_row 2) "$px" "$py"
wait_colour "$px" "$py" blue 15

# 3. Monitor "2", then add: four windows at their rectangles on (800, 0).
scroll_choice_down $(at $((268 + 92 + 40)) $((600 + 10 + 17)))
read -r ax ay < <(at $((268 + 184 + 78)) $((600 + 12 + 15)))
xdotool mousemove "$ax" "$ay" sleep 0.2 click 1
expected="800 0 400 300
800 300 400 300
1200 0 400 300
1200 300 400 300"
for i in $(seq 100); do
  geometries=$(for w in $(xdotool search --onlyvisible --name '^Layout Window$'); do
    e2e_geometry "$w"
  done | sort -n -k1,1 -k2,2)
  [ "$geometries" = "$expected" ] && break
  sleep 0.1
done
[ "$geometries" = "$expected" ] || e2e_fail "layout windows at:
$geometries
expected:
$expected"
echo "four layout windows on monitor 2"
wait_colour 1000 100 blue 15 # window 0 plays panel 0's source

frame_top() { # the caption height the window manager gives the window
  xprop -id "$1" _NET_FRAME_EXTENTS | sed -nE 's/.*= *[0-9]+, *[0-9]+, *([0-9]+), *[0-9]+.*/\1/p'
}
window_at() { # X Y: the layout window whose client area holds the point
  local w x y ww wh
  for w in $(xdotool search --onlyvisible --name '^Layout Window$'); do
    read -r x y ww wh < <(e2e_geometry "$w")
    if [ "$1" -ge "$x" ] && [ "$1" -lt $((x + ww)) ] && [ "$2" -ge "$y" ] && [ "$2" -lt $((y + wh)) ]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}

win=$(window_at 1500 100) || e2e_fail "no layout window at 1500,100"
[ "$(frame_top "$win")" = 0 ] || e2e_fail "a docked window has a caption"

# 4. Right click, "Float": the window gets a caption.
xdotool mousemove 1500 100 sleep 0.2 click 3 sleep 0.5 key Down sleep 0.2 key Return
for i in $(seq 50); do
  top=$(frame_top "$win")
  [ -n "$top" ] && [ "$top" -gt 0 ] && break
  sleep 0.1
done
[ -n "$top" ] && [ "$top" -gt 0 ] || e2e_fail "the floating window has no caption"
echo "floating with a caption of $top px"

# 5. Right click, "Undo": back on its rectangle without a caption.
read -r fx fy fw fh < <(e2e_geometry "$win")
xdotool mousemove $((fx + fw / 2)) $((fy + fh / 2)) sleep 0.2 click 3 sleep 0.5 \
  key Down sleep 0.1 key Down sleep 0.2 key Return
for i in $(seq 50); do
  [ "$(frame_top "$win")" = 0 ] && [ "$(e2e_geometry "$win")" = "1200 0 400 300" ] && break
  sleep 0.1
done
[ "$(frame_top "$win")" = 0 ] || e2e_fail "the window kept its caption after Undo"
[ "$(e2e_geometry "$win")" = "1200 0 400 300" ] ||
  e2e_fail "after Undo the window is at $(e2e_geometry "$win")"
echo "undo: back at 1200,0 400x300 without a caption"

wmctrl -c "Ostrel PXW Manager"
e2e_wait_exit "$APP_PID" 20 || e2e_fail "program did not end after the close request"
