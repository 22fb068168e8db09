# Helpers for end-to-end tests: the real binary under its own Xvfb, with
# openbox as window manager, driven with xdotool. Source this file.
#   e2e_start_display [WxH]    Xvfb + openbox on a free display, exported DISPLAY
#                              (one of $PXW_E2E_DISPLAYS when set, e.g. "211 212")
#   e2e_prepare_home           fresh HOME / XDG dirs under $E2E_TMP
#   e2e_start_app              the launcher with $PXW_BINARY (or $PXW_LAUNCHER), pid in $APP_PID
#   e2e_wait_window NAME [s]   prints the window id once it is mapped
#   e2e_geometry WID           prints "X Y W H" of the window's frame-less area
#   e2e_pixel X Y              prints "R G B" of the root window at X,Y
#   e2e_fail MESSAGE           prints and exits 1 (cleanup runs)
set -euo pipefail

E2E_SOURCE_DIR=${PXW_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
E2E_TMP=$(mktemp -d /tmp/pxw-e2e-XXXXXX)
E2E_PIDS=()

e2e_cleanup() {
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  sleep 0.2
  for pid in "${E2E_PIDS[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

e2e_fail() {
  echo "FAIL: $*" >&2
  if [ -n "${DISPLAY:-}" ]; then
    import -window root "/tmp/pxw-e2e-failure-$$.png" 2>/dev/null && echo "screenshot: /tmp/pxw-e2e-failure-$$.png" >&2
  fi
  exit 1
}

e2e_start_display() {
  local size=${1:-1920x1200}
  local n
  # PXW_E2E_DISPLAYS: the display numbers these tests may take, when several
  # test runs share the machine.
  for n in ${PXW_E2E_DISPLAYS:-$(seq 200 400)}; do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
    local pid=$!
    E2E_PIDS+=("$pid")
    export DISPLAY=":$n"
    local i
    for i in $(seq 50); do
      if xdpyinfo >/dev/null 2>&1; then break; fi
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null && xdpyinfo >/dev/null 2>&1; then
      openbox >/dev/null 2>&1 &
      E2E_PIDS+=("$!")
      sleep 0.5
      return 0
    fi
  done
  e2e_fail "no free display"
}

e2e_prepare_home() {
  export HOME="$E2E_TMP/home"
  export XDG_CONFIG_HOME="$HOME/.config"
  export XDG_DATA_HOME="$HOME/.local/share"
  export XDG_STATE_HOME="$HOME/.local/state"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
  E2E_WORK="$XDG_DATA_HOME/pxw-manager"
  E2E_SETTINGS="$XDG_CONFIG_HOME/pxw-manager/pxw-manager.conf"
}

# PXW_LAUNCHER, when set, is an installed launcher to start instead of the
# binary of the build (the package test runs the smoke test that way).
e2e_start_app() {
  if [ -n "${PXW_LAUNCHER:-}" ]; then
    "$PXW_LAUNCHER" >"$E2E_TMP/app.log" 2>&1 &
  else
    "$E2E_SOURCE_DIR/scripts/launch" "$PXW_BINARY" >"$E2E_TMP/app.log" 2>&1 &
  fi
  APP_PID=$!
  E2E_PIDS+=("$APP_PID")
}

e2e_wait_window() {
  local name=$1 timeout=${2:-30} i wid
  for i in $(seq $((timeout * 10))); do
    wid=$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null | head -n1 || true)
    if [ -n "$wid" ]; then echo "$wid"; return 0; fi
    sleep 0.1
  done
  cat "$E2E_TMP/app.log" >&2 || true
  e2e_fail "window '$name' did not appear"
}

e2e_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'
}

e2e_pixel() {
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | tail -n1 |
    sed -E 's/.*\(([0-9.]+),([0-9.]+),([0-9.]+).*/\1 \2 \3/' | awk '{printf "%d %d %d\n", $1, $2, $3}'
}

e2e_wait_exit() {
  local pid=$1 timeout=${2:-15} i
  for i in $(seq $((timeout * 10))); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

# ---- operating the program as an operator does ------------------------------
#   e2e_main_window [s]        waits for the main window: MAIN, and CX CY its client origin
#   e2e_click X Y [BUTTON]     clicks at a point of the main window's client area
#   e2e_type_into X Y TEXT     replaces the text of the field at client X,Y
#   e2e_wheel X Y N            turns the wheel over the choice at client X,Y: N entries
#                              down (N > 0) or up (N < 0), one event per entry
#   e2e_drag FX FY TX TY       drags between two screen points the way a hand does
#   e2e_answer_box TITLE       answers the message box TITLE with its default button
#   e2e_colour_is X Y NAME     the screen pixel is mostly red|green|blue|black|lit
#   e2e_wait_colour X Y NAME [s]
#   e2e_layout_rects           "X Y W H" of every visible layout window, sorted
#   e2e_select_preset NAME     selects the preset's row on the preset page
#   e2e_float_window X Y       floats the layout window at screen X,Y from its
#                              context menu; FLOATED its id, CAPTION its caption height
#   e2e_undo_float WID "X Y W H"  undoes the float; fails unless the window is
#                              back on that rectangle without a caption
#   e2e_start_rtsp_camera COLOUR [PORT]  the RTSP test server on 127.0.0.1 showing
#                              0xAARRGGBB; its port in RTSP_PORT
#   e2e_kill_rtsp_camera       kills it (SIGKILL)
#   e2e_restart_rtsp_camera    starts it again on the same port
#   e2e_restore_preset NAME N  restores it and waits for N layout windows

e2e_main_window() {
  MAIN=$(e2e_wait_window "Ostrel PXW Manager" "${1:-240}")
  # The window manager places it once it is mapped: wait until it stays put.
  local i last="" now=""
  for i in $(seq 30); do
    now=$(e2e_geometry "$MAIN")
    [ "$now" = "$last" ] && break
    last=$now
    sleep 0.2
  done
  read -r CX CY _ _ <<<"$now"
}

# e2e_pointer_to X Y: moves the pointer to a screen point and waits until it is
# there (xdotool's --sync waits for a motion, which never comes when the
# pointer already is at the point).
e2e_pointer_to() {
  local X Y
  eval "$(xdotool getmouselocation --shell 2>/dev/null | grep -E '^[XY]=')"
  [ "${X:-}" = "$1" ] && [ "${Y:-}" = "$2" ] && return 0
  xdotool mousemove --sync "$1" "$2"
}

e2e_click() {
  e2e_pointer_to $((CX + $1)) $((CY + $2))
  xdotool sleep 0.1 click "${3:-1}"
  sleep 0.3
}

e2e_type_into() {
  e2e_click "$1" "$2"
  xdotool key ctrl+a sleep 0.1 key BackSpace sleep 0.1 type --delay 20 "$3"
  sleep 0.2
}

e2e_wheel() {
  local n=$3 button=5
  if [ "$n" -lt 0 ]; then n=$((-n)); button=4; fi
  e2e_pointer_to $((CX + $1)) $((CY + $2))
  sleep 0.2
  [ "$n" -gt 0 ] && xdotool click --repeat "$n" --delay 120 "$button"
  sleep 0.4
}

e2e_drag() {
  # The list starts a drag only after a few moves with the button held inside
  # it; leaving it earlier resets its count.
  local i
  e2e_pointer_to "$1" "$2"
  xdotool sleep 0.2 mousedown 1 sleep 0.2
  for i in 1 2 3 4 5; do
    xdotool mousemove $(($1 + 4 * i)) "$2" sleep 0.05
  done
  for i in 1 2 3 4 5 6; do
    xdotool mousemove $(($1 + 20 + ($3 - $1 - 20) * i / 6)) $(($2 + ($4 - $2) * i / 6)) sleep 0.1
  done
  xdotool mouseup 1
  sleep 0.3
}

e2e_answer_box() {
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

e2e_colour_is() {
  local r g b
  read -r r g b < <(e2e_pixel "$1" "$2")
  case $3 in
    red) [ "$r" -gt 180 ] && [ "$g" -lt 80 ] && [ "$b" -lt 80 ] ;;
    green) [ "$g" -gt 180 ] && [ "$r" -lt 80 ] && [ "$b" -lt 80 ] ;;
    blue) [ "$b" -gt 180 ] && [ "$r" -lt 80 ] && [ "$g" -lt 80 ] ;;
    black) [ "$r" -lt 30 ] && [ "$g" -lt 30 ] && [ "$b" -lt 30 ] ;;
    lit) [ $((r + g + b)) -gt 90 ] ;;
    *) return 1 ;;
  esac
}

e2e_wait_colour() {
  local i
  for i in $(seq $((${4:-10} * 5))); do
    e2e_colour_is "$1" "$2" "$3" && return 0
    sleep 0.2
  done
  e2e_fail "pixel $1,$2 is $(e2e_pixel "$1" "$2"), expected $3"
}

e2e_layout_rects() {
  local w
  for w in $(xdotool search --onlyvisible --name '^Layout Window( .*)?$' 2>/dev/null); do
    e2e_geometry "$w" 2>/dev/null # a window may go away meanwhile
  done | awk 'NF == 4' | sort -n -k1,1 -k2,2
}

# Rows of the preset list come in the order of the folder, the way the
# program reads it; rows 0..9 are in sight without scrolling.
e2e_select_preset() {
  local row
  row=$(ls -U -A "$E2E_WORK/Presets" | grep '\.preset$' | grep -n -x -F "$1.preset" | cut -d: -f1)
  [ -n "$row" ] || e2e_fail "preset $1 is not in the folder"
  e2e_click 70 $((142 + 23 * (row - 1)))
}

e2e_restore_preset() {
  local i
  e2e_select_preset "$1"
  e2e_click 56 369 # Restore
  for i in $(seq 100); do
    [ "$(e2e_layout_rects | wc -l)" = "$2" ] && return 0
    sleep 0.2
  done
  e2e_fail "preset $1 brought $(e2e_layout_rects | wc -l) windows, not $2"
}

# The caption height the window manager gives a window (0: none).
e2e_frame_top() {
  xprop -id "$1" _NET_FRAME_EXTENTS | sed -nE 's/.*= *[0-9]+, *[0-9]+, *([0-9]+), *[0-9]+.*/\1/p'
}

# The layout window whose client area holds the screen point X,Y.
e2e_window_at() {
  local w x y ww wh
  for w in $(xdotool search --onlyvisible --name '^Layout Window( .*)?$'); do
    read -r x y ww wh < <(e2e_geometry "$w")
    if [ "$1" -ge "$x" ] && [ "$1" -lt $((x + ww)) ] && [ "$2" -ge "$y" ] && [ "$2" -lt $((y + wh)) ]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}

e2e_float_window() {
  local i
  FLOATED=$(e2e_window_at "$1" "$2") || e2e_fail "no layout window at $1,$2"
  [ "$(e2e_frame_top "$FLOATED")" = 0 ] || e2e_fail "a docked window has a caption"
  e2e_pointer_to "$1" "$2"
  xdotool sleep 0.2 click 3 sleep 0.5 key Down sleep 0.2 key Return # "Float"
  for i in $(seq 50); do
    CAPTION=$(e2e_frame_top "$FLOATED")
    [ -n "$CAPTION" ] && [ "$CAPTION" -gt 0 ] && return 0
    sleep 0.1
  done
  e2e_fail "the floating window has no caption"
}

e2e_undo_float() {
  local x y w h i
  read -r x y w h < <(e2e_geometry "$1")
  e2e_pointer_to $((x + w / 2)) $((y + h / 2))
  xdotool sleep 0.2 click 3 sleep 0.5 key Down sleep 0.1 key Down sleep 0.2 key Return # "Undo"
  for i in $(seq 50); do
    [ "$(e2e_frame_top "$1")" = 0 ] && [ "$(e2e_geometry "$1")" = "$2" ] && return 0
    sleep 0.1
  done
  [ "$(e2e_frame_top "$1")" = 0 ] || e2e_fail "the window kept its caption after Undo"
  e2e_fail "after Undo the window is at $(e2e_geometry "$1"), not $2"
}

e2e_start_rtsp_camera() { # COLOUR [PORT]
  local server=${PXW_BINARY_DIR:-$E2E_SOURCE_DIR/build}/tests/pxw_rtsp_test_server i
  [ -x "$server" ] || e2e_fail "the RTSP test server is not built: $server"
  RTSP_COLOUR=$1
  "$server" --colour "$1" --port "${2:-0}" >"$E2E_TMP/rtsp.out" 2>"$E2E_TMP/rtsp.err" &
  RTSP_PID=$!
  E2E_PIDS+=("$RTSP_PID")
  for i in $(seq 100); do
    RTSP_PORT=$(sed -n 's/^PORT \([0-9]*\)$/\1/p' "$E2E_TMP/rtsp.out")
    [ -n "$RTSP_PORT" ] && return 0
    sleep 0.1
  done
  e2e_fail "the RTSP server did not start: $(cat "$E2E_TMP/rtsp.err")"
}

# e2e_kill_rtsp_camera: the camera dies at once, dropping its streams.
e2e_kill_rtsp_camera() {
  kill -9 "$RTSP_PID" 2>/dev/null || true
  wait "$RTSP_PID" 2>/dev/null || true
}

# e2e_restart_rtsp_camera: the camera comes back on its port, as it was.
e2e_restart_rtsp_camera() {
  local port=$RTSP_PORT
  e2e_start_rtsp_camera "$RTSP_COLOUR" "$port"
  [ "$RTSP_PORT" = "$port" ] || e2e_fail "the camera came back on port $RTSP_PORT, not $port"
}

# e2e_list_icon_on ROW: row ROW of the input list (rows 0..9, in sight without
# scrolling) shows the green icon of a configured source.
e2e_list_icon_on() {
  local n
  n=$(import -window root -crop "16x16+$((CX + 12))+$((CY + 133 + 23 * $1))" -depth 8 txt:- 2>/dev/null |
    sed -nE 's/^[0-9]+,[0-9]+: *\(([0-9.]+),([0-9.]+),([0-9.]+).*/\1 \2 \3/p' |
    awk '{r = int($1); g = int($2); b = int($3)} g > r + 50 && g > b + 50 {n++} END {print n + 0}')
  [ "$n" -ge 8 ]
}

# e2e_lit_pixels X Y SIZE: how many pixels of the SIZE x SIZE square centred
# on X,Y are not black.
e2e_lit_pixels() {
  import -window root -crop "${3}x${3}+$(($1 - $3 / 2))+$(($2 - $3 / 2))" -depth 8 txt:- 2>/dev/null |
    sed -nE 's/^[0-9]+,[0-9]+: *\(([0-9.]+),([0-9.]+),([0-9.]+).*/\1 \2 \3/p' |
    awk '{s = int($1) + int($2) + int($3)} s > 90 {n++} END {print n + 0}'
}

# "X Y W H" of the window's outer frame: its client area grown by the frame
# extents the window manager announces (_NET_FRAME_EXTENTS).
e2e_outer_geometry() {
  local x y w h l r t b
  read -r x y w h < <(e2e_geometry "$1")
  read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null |
    sed -nE 's/.*= *([0-9]+), *([0-9]+), *([0-9]+), *([0-9]+).*/\1 \2 \3 \4/p')
  echo $((x - ${l:-0})) $((y - ${t:-0})) $((w + ${l:-0} + ${r:-0})) $((h + ${t:-0} + ${b:-0}))
}

# e2e_check_app_log: fails when the program's log holds a report of a
# sanitizer build (memory error, undefined behaviour, leak at exit).
e2e_check_app_log() {
  local reports
  reports=$(grep -E -A12 'ERROR: (Address|Leak|Thread)Sanitizer|runtime error:' "$E2E_TMP/app.log" 2>/dev/null || true)
  [ -z "$reports" ] || e2e_fail "the program reported:
$reports"
}

# ---- a Mosquitto broker for the bus's tests ------------------------------------

e2e_free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# e2e_wait_line FILE PATTERN SECONDS: true once FILE holds a line matching it.
e2e_wait_line() {
  local i
  for i in $(seq $(($3 * 10))); do
    grep -qE "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# e2e_start_broker KIND [PORT]: a broker of tests/support/start-broker.sh
# (KIND plain or secure) on PORT or a free port, its log in
# $E2E_TMP/broker-KIND.log; sets BROKER_PORT, BROKER_DIR, BROKER_PID. A
# broker that does not start fails the test.
e2e_start_broker() {
  BROKER_PORT=${2:-$(e2e_free_port)}
  BROKER_DIR="$E2E_TMP/broker-$1"
  : >"$E2E_TMP/broker-$1.log"
  "$E2E_SOURCE_DIR/tests/support/start-broker.sh" "$BROKER_DIR" "$BROKER_PORT" "$1" >>"$E2E_TMP/broker-$1.log" 2>&1 &
  BROKER_PID=$!
  E2E_PIDS+=("$BROKER_PID")
  local i
  for i in $(seq 100); do
    grep -q " running" "$E2E_TMP/broker-$1.log" 2>/dev/null && return 0
    kill -0 "$BROKER_PID" 2>/dev/null || break
    sleep 0.1
  done
  cat "$E2E_TMP/broker-$1.log" >&2
  e2e_fail "the $1 broker did not start"
}
