#!/usr/bin/env bash
# A console and two wall nodes, each the real program on a display of its
# own (the nodes' displays two monitors wide), on one Mosquitto broker. A
# command to the console that names a node plays the camera on that node's
# monitor (screenshot of its display); so does Send to wall with a node's
# monitor picked in the console's monitor choice; a preset whose file beside it holds
# both nodes' walls, restored on the console, shows the camera on the
# console's own monitor and on both nodes; a node killed with SIGKILL and
# started again shows its windows again by itself; the broker killed while
# all three play: every wall plays on, and once it is back the console takes
# commands for the nodes again and they follow.
source "$(dirname "$0")/e2e-lib.sh"

unset DBUS_SESSION_BUS_ADDRESS

e2e_start_broker plain

e2e_start_rtsp_camera 0xff00ff00
camera="127.0.0.1:$RTSP_PORT"

# ---- the console ---------------------------------------------------------------
e2e_start_display 1920x1200
display_c=$DISPLAY
e2e_prepare_home
mkdir -p "$(dirname "$E2E_SETTINGS")" "$E2E_WORK/Presets"
# Source 0: the camera, a plain RTSP device.
printf '%8d %8d %8d %8d %8d %100s\n' 0 0 0 0 0 "$camera" >"$E2E_WORK/sources.pxw"
printf '[SOFTWARE/Ostrel/PXW]\nStartupMode=0\nPXWMode=0\nLayout=4\nWidth=640\nHeight=400\n' >"$E2E_SETTINGS"
printf '[Bus]\nBroker=127.0.0.1:%s\nWall=lobby\nNode=pc-1\n' "$BROKER_PORT" >>"$E2E_SETTINGS"
e2e_start_app
e2e_main_window >/dev/null
e2e_wait_line "$E2E_TMP/app.log" "bus: connected to 127.0.0.1:$BROKER_PORT as pxw/lobby/pc-1" 30 ||
  e2e_fail "the console did not connect: $(tail -20 "$E2E_TMP/app.log")"

# ---- the nodes -------------------------------------------------------------------
node_settings() { # NODE
  local home="$E2E_TMP/$1"
  mkdir -p "$home/.config/pxw-manager" "$home/.local/share"
  printf '[SOFTWARE/Ostrel/PXW]\nStartupMode=0\nPXWMode=0\nLayout=4\nWidth=1024\nHeight=768\n' \
    >"$home/.config/pxw-manager/pxw-manager.conf"
  printf '[Bus]\nBroker=127.0.0.1:%s\nWall=lobby\nNode=%s\nRole=node\n' "$BROKER_PORT" "$1" \
    >>"$home/.config/pxw-manager/pxw-manager.conf"
}
start_node() { # NODE DISPLAY; its pid in NODE_PID
  local home="$E2E_TMP/$1"
  (
    export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
    export XDG_STATE_HOME="$home/.local/state" DISPLAY="$2"
    exec "$E2E_SOURCE_DIR/scripts/launch" "$PXW_BINARY"
  ) >>"$E2E_TMP/$1.log" 2>&1 &
  NODE_PID=$!
  E2E_PIDS+=("$NODE_PID")
}
layout_windows() { DISPLAY=$1 xdotool search --onlyvisible --name '^Layout Window' 2>/dev/null | wc -l; }
wait_windows() { # DISPLAY N SECONDS
  local i
  for i in $(seq $(($3 * 10))); do
    [ "$(layout_windows "$1")" -eq "$2" ] && return 0
    sleep 0.1
  done
  return 1
}
colour_on() { DISPLAY=$1 e2e_wait_colour "$2" "$3" "$4" "${5:-30}"; }

e2e_start_display 2048x768
display_a=$DISPLAY
e2e_start_display 2048x768
display_b=$DISPLAY
export DISPLAY=$display_c
for node in pc-2 pc-3; do node_settings "$node"; done
start_node pc-2 "$display_a"
pid_a=$NODE_PID
start_node pc-3 "$display_b"
for node in pc-2 pc-3; do
  e2e_wait_line "$E2E_TMP/$node.log" "bus: connected to 127.0.0.1:$BROKER_PORT as pxw/lobby/$node" 60 ||
    e2e_fail "$node did not connect: $(tail -20 "$E2E_TMP/$node.log")"
done

# ask COMMAND: sends it to the console and prints its reply.
ask() {
  local reply="$E2E_TMP/reply.$$.$RANDOM"
  mosquitto_sub -h 127.0.0.1 -p "$BROKER_PORT" -t pxw/lobby/pc-1/reply -C 1 -W 20 >"$reply" &
  local sub=$!
  sleep 0.3
  mosquitto_pub -h 127.0.0.1 -p "$BROKER_PORT" -q 1 -t pxw/lobby/pc-1/cmd -m "$1"
  wait "$sub" || true
  cat "$reply"
}

# ---- a command naming a node ----------------------------------------------------
# The console learns of the nodes from their announcements; until then a
# command for them is refused.
for i in $(seq 100); do
  reply=$(ask '{"do":"play","source":0,"node":"pc-2","monitor":2,"cell":1,"id":1}')
  [ "$reply" = '{"id":1,"ok":true}' ] && break
  sleep 0.2
done
[ "$reply" = '{"id":1,"ok":true}' ] || e2e_fail "the console refused a play on pc-2: $reply"
wait_windows "$display_a" 1 30 || e2e_fail "pc-2 shows $(layout_windows "$display_a") windows, not 1: $(tail -20 "$E2E_TMP/pc-2.log")"
colour_on "$display_a" 1536 384 green
DISPLAY=$display_a e2e_colour_is 512 384 green && e2e_fail "pc-2 shows the camera on its first monitor"
echo "a command to the console naming pc-2 shows the camera on pc-2's second monitor"

# ---- a preset of the whole wall -----------------------------------------------------
[ "$(ask '{"do":"clear-wall","id":2}')" = '{"id":2,"ok":true}' ] || e2e_fail "clear-wall refused"
wait_windows "$display_a" 0 20 || e2e_fail "pc-2 kept its windows after clear-wall"
printf '2 0 0 0 0 0 0 0 0 0\n1 0 640 0 640 400 0 0 0 0\n' >"$E2E_WORK/Presets/all.preset"
row='{"number":0,"type":0,"channel":0,"address":"'"$camera"'","name":"Gate"}'
win() { printf '{"x":%d,"y":0,"width":1024,"height":768,"source":%s}' "$1" "$row"; }
printf '{"nodes":{"pc-2":{"console":"pc-1","serial":1,"mode":0,"windows":[%s]},"pc-3":{"console":"pc-1","serial":1,"mode":0,"windows":[%s,%s]}}}\n' \
  "$(win 0)" "$(win 0)" "$(win 1024)" >"$E2E_WORK/Presets/all.preset.wall"
[ "$(ask '{"do":"preset","name":"all","id":3}')" = '{"id":3,"ok":true}' ] || e2e_fail "the preset was refused"
wait_windows "$display_a" 1 30 || e2e_fail "pc-2 shows $(layout_windows "$display_a") windows after the preset, not 1"
wait_windows "$display_b" 2 30 || e2e_fail "pc-3 shows $(layout_windows "$display_b") windows after the preset, not 2"
colour_on "$display_c" 700 50 green
colour_on "$display_a" 512 384 green
colour_on "$display_b" 512 384 green
colour_on "$display_b" 1536 384 green
echo "a preset spanning the console and both nodes restores everywhere"

# ---- a node killed and started again --------------------------------------------------
kill -9 "$pid_a"
wait "$pid_a" 2>/dev/null || true
wait_windows "$display_a" 0 10 || e2e_fail "pc-2's windows outlived it"
start_node pc-2 "$display_a"
wait_windows "$display_a" 1 30 || e2e_fail "pc-2 did not show its windows again"
colour_on "$display_a" 512 384 green
echo "pc-2 killed and started again shows its window again"

# ---- the broker killed while the wall plays ---------------------------------------
connections() { grep -c "bus: connected to" "$1"; }
before_c=$(connections "$E2E_TMP/app.log")
before_b=$(connections "$E2E_TMP/pc-3.log")
kill -9 "$BROKER_PID"
wait "$BROKER_PID" 2>/dev/null || true
e2e_wait_line "$E2E_TMP/app.log" "bus: lost 127.0.0.1:$BROKER_PORT" 30 || e2e_fail "the console did not notice the broker go"
sleep 2 # what the wall shows while its broker is away
colour_on "$display_c" 700 50 green
colour_on "$display_a" 512 384 green
colour_on "$display_b" 512 384 green
colour_on "$display_b" 1536 384 green
e2e_start_broker plain "$BROKER_PORT"
for i in $(seq 600); do
  [ "$(connections "$E2E_TMP/app.log")" -gt "$before_c" ] && [ "$(connections "$E2E_TMP/pc-3.log")" -gt "$before_b" ] && break
  sleep 0.1
done
[ "$i" -lt 600 ] || e2e_fail "the console and pc-3 did not connect to the broker again"
# Consistent again: a command for a node goes through the console to it.
for i in $(seq 100); do
  reply=$(ask '{"do":"stop","node":"pc-3","monitor":2,"cell":1,"id":4}')
  [ "$reply" = '{"id":4,"ok":true}' ] && break
  sleep 0.2
done
[ "$reply" = '{"id":4,"ok":true}' ] || e2e_fail "the console refused a stop on pc-3 after the broker came back: $reply"
for i in $(seq 200); do
  DISPLAY=$display_b e2e_colour_is 1536 384 green || break
  sleep 0.1
done
DISPLAY=$display_b e2e_colour_is 1536 384 green && e2e_fail "pc-3 still plays on its second monitor after the stop"
colour_on "$display_b" 512 384 green
echo "broker killed while the wall played: every wall played on, and commands for the nodes went through again once it was back"

# ---- Send to wall on a node's monitor, by the pointer -------------------------------
# The workspace's panel plays the camera; the monitor choice lists the
# console's two monitors, then pc-2's and pc-3's: the fourth entry is pc-2's
# second monitor.
at() { echo $((CX + $1)) $((CY + $2)); }
read -r lx ly < <(at 70 142)
read -r wx wy < <(at 567 400)
e2e_drag "$lx" "$ly" "$wx" "$wy"
colour_on "$display_c" "$wx" "$wy" green
e2e_wheel 400 627 3
e2e_click 530 627
e2e_wait_line "$E2E_TMP/app.log" "bus: Send to wall on pc-2 monitor 2" 10 ||
  e2e_fail "Send to wall did not go to pc-2's second monitor: $(grep 'Send to wall' "$E2E_TMP/app.log" | tail -3)"
for i in $(seq 150); do
  DISPLAY=$display_a e2e_colour_is 1536 384 green && break
  sleep 0.2
done
DISPLAY=$display_a e2e_colour_is 1536 384 green ||
  e2e_fail "pc-2 does not show the camera on its second monitor: $(tail -5 "$E2E_TMP/pc-2.log")"
echo "Send to wall with pc-2's second monitor picked shows the camera there"
e2e_check_app_log
