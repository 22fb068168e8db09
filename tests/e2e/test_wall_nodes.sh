#!/usr/bin/env bash
# Two wall nodes on one broker, each the real program on a display of its
# own two monitors wide, with no operator window and no sources file: the
# wall a console wants, published retained with mosquitto_pub, shows the
# camera on each node's display. A node killed with SIGKILL and started
# again shows its windows again by itself; the broker killed while they
# play leaves both playing, and once it is back both take the next wall.
# Credentials are refused over a plain connection and never stay on the
# broker; over the README's TLS broker a node keeps them in its secret
# store only.
source "$(dirname "$0")/e2e-lib.sh"

unset DBUS_SESSION_BUS_ADDRESS # secrets go to the credentials file

# ---- the nodes ----------------------------------------------------------------
e2e_start_rtsp_camera 0xff00ff00
camera="127.0.0.1:$RTSP_PORT"
e2e_start_display 2048x768
display_a=$DISPLAY
e2e_start_display 2048x768
display_b=$DISPLAY

# node_settings NODE BROKER [TLS CA USER]: a node of the wall "lobby" with
# two monitors of 1024x768 side by side.
node_settings() {
  local home="$E2E_TMP/$1"
  mkdir -p "$home/.config/pxw-manager" "$home/.local/share"
  printf '[SOFTWARE/Ostrel/PXW]\nStartupMode=0\nPXWMode=0\nLayout=4\nWidth=1024\nHeight=768\n' \
    >"$home/.config/pxw-manager/pxw-manager.conf"
  printf '[Bus]\nBroker=%s\nWall=lobby\nNode=%s\nRole=node\nTLS=%s\nCA=%s\nUser=%s\n' \
    "$2" "$1" "${3:-0}" "${4:-}" "${5:-}" >>"$home/.config/pxw-manager/pxw-manager.conf"
}

# start_node NODE DISPLAY: the program as NODE on DISPLAY, with a home of
# its own; its pid in NODE_PID, its log in $E2E_TMP/NODE.log.
start_node() {
  local home="$E2E_TMP/$1"
  (
    export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
    export XDG_STATE_HOME="$home/.local/state" DISPLAY="$2"
    exec "$E2E_SOURCE_DIR/scripts/launch" "$PXW_BINARY"
  ) >>"$E2E_TMP/$1.log" 2>&1 &
  NODE_PID=$!
  E2E_PIDS+=("$NODE_PID")
}

# layout_windows DISPLAY: how many wall windows are mapped there.
layout_windows() {
  DISPLAY=$1 xdotool search --onlyvisible --name '^Layout Window' 2>/dev/null | wc -l
}

# wait_windows DISPLAY N SECONDS
wait_windows() {
  local i
  for i in $(seq $(($3 * 10))); do
    [ "$(layout_windows "$1")" -eq "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

# colour_on DISPLAY X Y NAME [SECONDS]
colour_on() {
  DISPLAY=$1 e2e_wait_colour "$2" "$3" "$4" "${5:-30}"
}

window() { # X Y W H SOURCE-JSON
  printf '{"x":%d,"y":%d,"width":%d,"height":%d,"source":%s,"floating":false,"full_screen":false}' \
    "$1" "$2" "$3" "$4" "$5"
}
camera_row='{"number":0,"type":0,"channel":0,"address":"'"$camera"'","name":"Gate"}'
desired() { # SERIAL WINDOW...
  local serial=$1 list
  shift
  list=$(IFS=,; echo "$*")
  printf '{"console":"pc-1","serial":%d,"mode":1,"windows":[%s]}' "$serial" "$list"
}
publish_desired() { # NODE DOCUMENT
  mosquitto_pub -h 127.0.0.1 -p "$BROKER_PORT" -r -q 1 -t "pxw/lobby/$1/desired" -m "$2" ||
    e2e_fail "mosquitto_pub did not publish to $1"
}

e2e_start_broker plain
for node in pc-2 pc-3; do node_settings "$node" "127.0.0.1:$BROKER_PORT"; done
start_node pc-2 "$display_a"
pid_a=$NODE_PID
start_node pc-3 "$display_b"
pid_b=$NODE_PID
for node in pc-2 pc-3; do
  e2e_wait_line "$E2E_TMP/$node.log" "bus: connected to 127.0.0.1:$BROKER_PORT as pxw/lobby/$node" 60 ||
    e2e_fail "$node did not connect: $(tail -20 "$E2E_TMP/$node.log")"
done
# Each announces its two monitors, retained, as a node.
for node in pc-2 pc-3; do
  announced=$(mosquitto_sub -h 127.0.0.1 -p "$BROKER_PORT" -t "pxw/lobby/$node/monitors" -C 1 -W 10)
  [ "$announced" = '{"arrangement":4,"monitors":[{"height":768,"width":1024,"x":0,"y":0},{"height":768,"width":1024,"x":1024,"y":0}],"role":"node"}' ] ||
    e2e_fail "$node announced '$announced'"
done
# No operator window on a node.
for d in "$display_a" "$display_b"; do
  [ -z "$(DISPLAY=$d xdotool search --onlyvisible --name '^Ostrel PXW Manager$' 2>/dev/null)" ] ||
    e2e_fail "a node on $d shows the operator window"
done
echo "two nodes: connected, monitors announced, no operator window"

# pc-2: the camera on both monitors; pc-3: on its second monitor only.
publish_desired pc-2 "$(desired 1 "$(window 0 0 1024 768 "$camera_row")" "$(window 1024 0 1024 768 "$camera_row")")"
publish_desired pc-3 "$(desired 1 "$(window 1024 0 1024 768 "$camera_row")")"
wait_windows "$display_a" 2 20 || e2e_fail "pc-2 shows $(layout_windows "$display_a") windows, not 2: $(grep -v "^pxw-manager: the\|XVideo" "$E2E_TMP/pc-2.log" | tail -20)"
wait_windows "$display_b" 1 20 || e2e_fail "pc-3 shows $(layout_windows "$display_b") windows, not 1"
colour_on "$display_a" 512 384 green
colour_on "$display_a" 1536 384 green
colour_on "$display_b" 1536 384 green
DISPLAY=$display_b e2e_colour_is 512 384 green && e2e_fail "pc-3 shows the camera on its first monitor"
grep -q "bus: the desired wall 1 of \"pc-1\" is shown: 2 window(s), PXW mode 1" "$E2E_TMP/pc-2.log" ||
  e2e_fail "pc-2's log does not say what it shows"
echo "the desired walls show the camera on each node's display"

# ---- a node killed and started again ---------------------------------------------
kill -9 "$pid_a"
wait "$pid_a" 2>/dev/null || true
wait_windows "$display_a" 0 10 || e2e_fail "pc-2's windows outlived it"
started=$(date +%s%N)
start_node pc-2 "$display_a"
pid_a=$NODE_PID
wait_windows "$display_a" 2 30 || e2e_fail "pc-2 did not show its windows again: $(tail -20 "$E2E_TMP/pc-2.log")"
echo "killed and started again: pc-2's windows back after $(( ($(date +%s%N) - started) / 1000000 )) ms from its start"
colour_on "$display_a" 512 384 green
colour_on "$display_a" 1536 384 green

# ---- the broker killed while they play -------------------------------------------
kill -9 "$BROKER_PID"
wait "$BROKER_PID" 2>/dev/null || true
for node in pc-2 pc-3; do
  e2e_wait_line "$E2E_TMP/$node.log" "bus: lost 127.0.0.1:$BROKER_PORT" 30 || e2e_fail "$node did not notice the broker go"
done
sleep 2 # what a wall shows while its broker is away
colour_on "$display_a" 512 384 green 2
colour_on "$display_a" 1536 384 green 2
colour_on "$display_b" 1536 384 green 2
[ "$(layout_windows "$display_a")" -eq 2 ] && [ "$(layout_windows "$display_b")" -eq 1 ] ||
  e2e_fail "a node lost windows with the broker"
connections_a=$(grep -c "bus: connected to" "$E2E_TMP/pc-2.log")
connections_b=$(grep -c "bus: connected to" "$E2E_TMP/pc-3.log")
e2e_start_broker plain "$BROKER_PORT"
for i in $(seq 600); do
  [ "$(grep -c "bus: connected to" "$E2E_TMP/pc-2.log")" -gt "$connections_a" ] &&
    [ "$(grep -c "bus: connected to" "$E2E_TMP/pc-3.log")" -gt "$connections_b" ] && break
  sleep 0.1
done
[ "$i" -lt 600 ] || e2e_fail "the nodes did not connect to the broker again"
# Consistent again: the broker kept both walls, and the next one is taken.
publish_desired pc-3 "$(desired 2 "$(window 0 0 1024 768 "$camera_row")" "$(window 1024 0 1024 768 "$camera_row")")"
wait_windows "$display_b" 2 20 || e2e_fail "pc-3 did not take the next wall after the broker came back"
colour_on "$display_b" 512 384 green
colour_on "$display_a" 512 384 green 2
retained=$(mosquitto_sub -h 127.0.0.1 -p "$BROKER_PORT" -t 'pxw/lobby/+/monitors' --retained-only -C 2 -W 10 | wc -l)
[ "$retained" -eq 2 ] || e2e_fail "the broker holds $retained monitor announcements after its return"
echo "broker killed while playing: both walls played on, and took the next wall once it was back"

# ---- credentials ---------------------------------------------------------------
secret=pw-plain-7f3a
mosquitto_pub -h 127.0.0.1 -p "$BROKER_PORT" -q 1 -t pxw/lobby/pc-2/credentials \
  -m '{"credentials":[{"source":0,"user":"viewer","password":"'"$secret"'"}]}'
e2e_wait_line "$E2E_TMP/pc-2.log" "bus: credentials are refused: the connection to the broker is not TLS" 10 ||
  e2e_fail "pc-2 took credentials over a plain connection"
mosquitto_pub -h 127.0.0.1 -p "$BROKER_PORT" -r -q 1 -t pxw/lobby/pc-3/credentials \
  -m '{"credentials":[{"source":0,"user":"viewer","password":"'"$secret"'"}]}'
e2e_wait_line "$E2E_TMP/pc-3.log" "bus: credentials are refused: the connection to the broker is not TLS" 10 ||
  e2e_fail "pc-3 took credentials over a plain connection"
sleep 1
mosquitto_sub -h 127.0.0.1 -p "$BROKER_PORT" -v -t 'pxw/#' --retained-only -W 3 >"$E2E_TMP/retained.txt" 2>/dev/null || true
grep -q . "$E2E_TMP/retained.txt" || e2e_fail "nothing retained at all"
! grep -q "$secret" "$E2E_TMP/retained.txt" || e2e_fail "a password stays retained: $(cat "$E2E_TMP/retained.txt")"
! grep -rq "$secret" "$E2E_TMP/pc-2" "$E2E_TMP/pc-3" || e2e_fail "a password refused went into a node's files"
echo "credentials: refused over a plain connection, and never left retained"

# Over TLS (the README's secure broker, a node user of its own) they go to
# the node's secret store and nowhere else of its files.
for pid in "$pid_a" "$pid_b"; do kill -TERM "$pid"; done
for pid in "$pid_a" "$pid_b"; do e2e_wait_exit "$pid" 20 || e2e_fail "a node did not end on SIGTERM"; done
kill "$BROKER_PID"
e2e_start_broker secure
ca="$BROKER_DIR/ca.crt"
node_settings pc-2 "127.0.0.1:$BROKER_PORT" 1 "$ca" pxw-node-2
store="$E2E_TMP/pc-2/.config/pxw-manager/credentials"
printf '1000 pxw-node-2 pxw-node-2-password 127.0.0.1\n' >"$store"
chmod 600 "$store"
: >"$E2E_TMP/pc-2.log"
start_node pc-2 "$display_a"
pid_a=$NODE_PID
e2e_wait_line "$E2E_TMP/pc-2.log" "bus: connected to 127.0.0.1:$BROKER_PORT as pxw/lobby/pc-2" 60 ||
  e2e_fail "pc-2 did not connect over TLS: $(grep 'bus:' "$E2E_TMP/pc-2.log"; tail -5 "$E2E_TMP/broker-secure.log")"
console() { echo -h 127.0.0.1 -p "$BROKER_PORT" --cafile "$ca" -u pxw-console -P pxw-console-password; }
secret=pw-tls-51c9
# A blue camera that wants that login.
server=${PXW_BINARY_DIR:-$E2E_SOURCE_DIR/build}/tests/pxw_rtsp_test_server
"$server" --colour 0xff0000ff --port 0 --auth "viewer:$secret" >"$E2E_TMP/locked.out" 2>"$E2E_TMP/locked.err" &
E2E_PIDS+=("$!")
for i in $(seq 100); do
  locked_port=$(sed -n 's/^PORT \([0-9]*\)$/\1/p' "$E2E_TMP/locked.out")
  [ -n "$locked_port" ] && break
  sleep 0.1
done
[ -n "$locked_port" ] || e2e_fail "the camera with a login did not start: $(cat "$E2E_TMP/locked.err")"
locked_row='{"number":1,"type":0,"channel":0,"address":"127.0.0.1:'"$locked_port"'","name":"Vault"}'
# shellcheck disable=SC2046
mosquitto_pub $(console) -r -q 1 -t pxw/lobby/pc-2/desired \
  -m "$(desired 1 "$(window 0 0 1024 768 "$locked_row")")" || e2e_fail "the console may not publish pc-2's wall"
wait_windows "$display_a" 1 20 || e2e_fail "pc-2 does not show its wall over TLS"
e2e_wait_line "$E2E_TMP/pc-2.log" "Vault .*unauthorised" 30 ||
  e2e_fail "the camera did not refuse pc-2 without a login: $(grep 'Vault' "$E2E_TMP/pc-2.log" | tail -5)"
DISPLAY=$display_a e2e_colour_is 512 384 blue && e2e_fail "pc-2 shows the camera without its login"
# shellcheck disable=SC2046
mosquitto_pub $(console) -q 1 -t pxw/lobby/pc-2/credentials \
  -m '{"credentials":[{"source":1,"user":"viewer","password":"'"$secret"'"}]}' ||
  e2e_fail "the console may not send pc-2 credentials"
e2e_wait_line "$E2E_TMP/pc-2.log" "bus: credentials of 1 source\(s\) are kept in the secret store" 20 ||
  e2e_fail "pc-2 did not keep the credentials: $(grep 'bus:' "$E2E_TMP/pc-2.log")"
# What it plays uses them.
colour_on "$display_a" 512 384 blue
grep -q "$secret" "$store" || e2e_fail "the credentials are not in pc-2's secret store"
others=$(grep -rl "$secret" "$E2E_TMP/pc-2" | grep -v "^$store\$" || true)
[ -z "$others" ] || e2e_fail "the password is in $others"
# The building-management user reads the whole wall.
mosquitto_sub -h 127.0.0.1 -p "$BROKER_PORT" --cafile "$ca" -u bms -P bms-password -v -t 'pxw/#' \
  --retained-only -W 3 >"$E2E_TMP/retained.txt" 2>/dev/null || true
grep -q "pxw/lobby/pc-2/desired" "$E2E_TMP/retained.txt" || e2e_fail "no retained wall to read"
! grep -q "$secret" "$E2E_TMP/retained.txt" || e2e_fail "a password stays retained over TLS"
echo "credentials over TLS: the camera plays with them, in pc-2's secret store only, never retained"

kill -TERM "$pid_a"
e2e_wait_exit "$pid_a" 20 || e2e_fail "pc-2 did not end on SIGTERM"
for node in pc-2 pc-3; do
  reports=$(grep -E -A12 'ERROR: (Address|Leak|Thread)Sanitizer|runtime error:' "$E2E_TMP/$node.log" || true)
  [ -z "$reports" ] || e2e_fail "$node reported:
$reports"
done
echo "PASS"
