#!/usr/bin/env bash
# The program on a real Mosquitto broker, as integrators run it. Presence:
# "online" retained while it runs, "offline" when it closes, and "offline"
# as its last will when it is frozen (once the broker gives it up, 1.5
# keep-alives after its last packet; online again when it goes on) or
# killed with SIGKILL (at once).
# Then the README's secure broker (TLS, password file, ACL): the console
# connects with its password from its credentials file, an alarm panel's
# command is carried out and answered, the building-management user reads
# the answer and the tiles, the alarm panel reads nothing, an anonymous
# client and a console with a wrong password are refused.
source "$(dirname "$0")/e2e-lib.sh"

e2e_start_display 1920x1200
e2e_prepare_home
unset DBUS_SESSION_BUS_ADDRESS # the bus password is read from the credentials file

mkdir -p "$(dirname "$E2E_SETTINGS")" "$E2E_WORK"
printf '%8d %8d %8d %8d %8d %100s\n' 0 16 0 0 0 clips/solid-red.mp4 >"$E2E_WORK/sources.pxw"

# bus_settings BROKER [TLS CA USER]
bus_settings() {
  printf '[SOFTWARE/Ostrel/PXW]\nStartupMode=0\nPXWMode=0\nLayout=4\nWidth=640\nHeight=400\n' >"$E2E_SETTINGS"
  printf '[Bus]\nBroker=%s\nWall=lobby\nNode=pc-1\nTLS=%s\nCA=%s\nUser=%s\n' \
    "$1" "${2:-0}" "${3:-}" "${4:-}" >>"$E2E_SETTINGS"
}

# watch NAME ARGS...: mosquitto_sub -v into $E2E_TMP/NAME.txt, in the background.
watch() {
  local name=$1
  shift
  mosquitto_sub -h 127.0.0.1 -p "$BROKER_PORT" -v "$@" >"$E2E_TMP/$name.txt" 2>&1 &
  E2E_PIDS+=("$!")
}

# ---- presence and the last will ----------------------------------------------
e2e_start_broker plain
bus_settings "127.0.0.1:$BROKER_PORT"
watch presence -t pxw/lobby/pc-1/online
e2e_start_app
e2e_main_window
e2e_wait_line "$E2E_TMP/presence.txt" '^pxw/lobby/pc-1/online online$' 20 ||
  e2e_fail "no 'online' from the console: $(cat "$E2E_TMP/presence.txt"; tail -20 "$E2E_TMP/app.log")"
grep -q "bus: connected to 127.0.0.1:$BROKER_PORT as pxw/lobby/pc-1" "$E2E_TMP/app.log" ||
  e2e_fail "the log does not say the bus connected"

# A console that stops answering (frozen; its connection open, no more
# pings) is offline once the broker gives up on it: 1.5 keep-alives (8 s)
# after its last packet, Mosquitto looking every 6 s; going on, it
# connects again by itself.
kill -STOP "$APP_PID"
stopped=$(date +%s%N)
e2e_wait_line "$E2E_TMP/presence.txt" '^pxw/lobby/pc-1/online offline$' 20 ||
  e2e_fail "no 'offline' from a frozen console within 20 s: $(cat "$E2E_TMP/presence.txt")"
echo "frozen: 'offline' as the last will after $(( ($(date +%s%N) - stopped) / 1000000 )) ms"
: >"$E2E_TMP/presence.txt"
kill -CONT "$APP_PID"
e2e_wait_line "$E2E_TMP/presence.txt" '^pxw/lobby/pc-1/online online$' 40 ||
  e2e_fail "no 'online' once the console went on: $(cat "$E2E_TMP/presence.txt")"

: >"$E2E_TMP/presence.txt"
kill -9 "$APP_PID"
killed=$(date +%s%N)
wait "$APP_PID" 2>/dev/null || true
e2e_wait_line "$E2E_TMP/presence.txt" '^pxw/lobby/pc-1/online offline$' 15 ||
  e2e_fail "no 'offline' within 15 s of SIGKILL: $(cat "$E2E_TMP/presence.txt")"
echo "SIGKILL: 'offline' as the last will after $(( ($(date +%s%N) - killed) / 1000000 )) ms"

# A later start says online again; a normal close says offline itself.
: >"$E2E_TMP/presence.txt"
e2e_start_app
e2e_main_window
e2e_wait_line "$E2E_TMP/presence.txt" 'online online$' 20 || e2e_fail "no 'online' after a new start"
# The retained state is what a client that comes later reads.
retained=$(mosquitto_sub -h 127.0.0.1 -p "$BROKER_PORT" -t pxw/lobby/pc-1/online -C 1 -W 5)
[ "$retained" = online ] || e2e_fail "retained presence is '$retained'"
kill -TERM "$APP_PID"
e2e_wait_exit "$APP_PID" 20 || e2e_fail "the program did not end on SIGTERM"
e2e_wait_line "$E2E_TMP/presence.txt" 'online offline$' 5 || e2e_fail "no 'offline' at the close"
e2e_check_app_log
echo "presence: online while running, offline at the close and as the last will"
kill "$BROKER_PID"

# ---- the README's secure broker ------------------------------------------------
e2e_start_broker secure
ca="$BROKER_DIR/ca.crt"
bus_settings "127.0.0.1:$BROKER_PORT" 1 "$ca" pxw-console
credentials="$XDG_CONFIG_HOME/pxw-manager/credentials"
printf '1000 pxw-console pxw-console-password 127.0.0.1\n' >"$credentials"
chmod 600 "$credentials"
secure() { echo --cafile "$ca" -u "$1" -P "$1-password"; }
# shellcheck disable=SC2046
watch bms $(secure bms) -t 'pxw/lobby/#'
# shellcheck disable=SC2046
watch alarm $(secure alarm-panel) -t 'pxw/lobby/#'
: >"$E2E_TMP/app.log"
e2e_start_app
e2e_main_window
e2e_wait_line "$E2E_TMP/bms.txt" '^pxw/lobby/pc-1/online online$' 20 ||
  e2e_fail "no 'online' over TLS: $(cat "$E2E_TMP/bms.txt"; grep 'bus:' "$E2E_TMP/app.log")"
# shellcheck disable=SC2046
mosquitto_pub -h 127.0.0.1 -p "$BROKER_PORT" $(secure alarm-panel) -q 1 -t pxw/lobby/pc-1/cmd \
  -m '{"do":"play","source":0,"panel":1,"id":"door-7","from":"door 7"}' ||
  e2e_fail "the alarm panel cannot send a command"
e2e_wait_line "$E2E_TMP/bms.txt" '^pxw/lobby/pc-1/reply \{"id":"door-7","ok":true\}$' 10 ||
  e2e_fail "no reply for the building-management user: $(cat "$E2E_TMP/bms.txt")"
e2e_wait_line "$E2E_TMP/bms.txt" '^pxw/lobby/pc-1/tiles/panel-1 \{"source":0,.*"state":"live"' 20 ||
  e2e_fail "panel-1 never read live: $(grep panel-1 "$E2E_TMP/bms.txt")"
grep -q 'bus: play source 0 on panel 1 from "door 7": done' "$E2E_TMP/app.log" ||
  e2e_fail "the log does not name the command and its sender"
sleep 1
[ ! -s "$E2E_TMP/alarm.txt" ] || e2e_fail "the alarm panel could read: $(head -3 "$E2E_TMP/alarm.txt")"
# Nobody without a password, nobody without TLS.
status=0
mosquitto_sub -h 127.0.0.1 -p "$BROKER_PORT" --cafile "$ca" -t '#' -C 1 -W 3 >/dev/null 2>&1 || status=$?
[ "$status" = 5 ] || e2e_fail "an anonymous client was not refused (status $status)"
status=0
mosquitto_sub -h 127.0.0.1 -p "$BROKER_PORT" -u bms -P bms-password -t '#' -C 1 -W 3 >/dev/null 2>&1 || status=$?
[ "$status" != 0 ] || e2e_fail "a client without TLS was let in"
kill -TERM "$APP_PID"
e2e_wait_exit "$APP_PID" 20 || e2e_fail "the program did not end on SIGTERM"
e2e_check_app_log
echo "secure broker: TLS, password and ACL as the README gives them"

# A console with a wrong password is refused, says so, and keeps running.
printf '1000 pxw-console wrong 127.0.0.1\n' >"$credentials"
: >"$E2E_TMP/app.log"
e2e_start_app
e2e_main_window
e2e_wait_line "$E2E_TMP/app.log" 'bus: cannot reach 127.0.0.1:[0-9]+: refused: .*(user name or password|authori[sz]ed)' 20 ||
  e2e_fail "a refused password is not in the log: $(grep 'bus:' "$E2E_TMP/app.log")"
kill -0 "$APP_PID" || e2e_fail "the program ended"
kill -TERM "$APP_PID"
e2e_wait_exit "$APP_PID" 20 || e2e_fail "the program did not end on SIGTERM"
e2e_check_app_log
echo "a wrong password: refused, in the log, the console runs on"

# TLS asked for and not possible (the CA file is missing): the console
# does not fall back to a plain connection, and says why.
bus_settings "127.0.0.1:$BROKER_PORT" 1 "$E2E_TMP/missing-ca.crt" pxw-console
: >"$E2E_TMP/app.log"
connections=$(grep -c "New connection from" "$E2E_TMP/broker-secure.log" || true)
e2e_start_app
e2e_main_window
e2e_wait_line "$E2E_TMP/app.log" 'bus: cannot reach 127.0.0.1:[0-9]+: TLS cannot be set up \(the CA file cannot be read\)' 20 ||
  e2e_fail "a missing CA file is not in the log: $(grep 'bus:' "$E2E_TMP/app.log")"
[ "$(grep -c "New connection from" "$E2E_TMP/broker-secure.log" || true)" = "$connections" ] ||
  e2e_fail "the console connected without TLS: $(tail -3 "$E2E_TMP/broker-secure.log")"
kill -TERM "$APP_PID"
e2e_wait_exit "$APP_PID" 20 || e2e_fail "the program did not end on SIGTERM"
e2e_check_app_log
echo "TLS that cannot be set up: no plain connection, in the log"
