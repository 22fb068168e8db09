#!/usr/bin/env bash
# A new operator configures three sources on the setup page of a fresh
# installation: a camera (type, address with a port, name, channel), a local
# video file picked with Browse in the file dialog, and the OpenGL demo.
# After quitting and starting again the sources are there exactly as
# entered: in the sources file, its name in the names file beside it, and as
# the icons of the input list.
source "$(dirname "$0")/e2e-lib.sh"

e2e_start_display 1920x1200
e2e_prepare_home

list_row() { echo 70 $((142 + 23 * $1)); }
type_choice=(104 398)
address_field=(104 453)
name_field=(125 488)
channel_field=(45 542)
browse_button=(144 542)
apply_button=(56 633)

source_line() { printf '%8d %8d %8d %8d %8d %100s\n' "$1" "$2" "$3" "$3" "$3" "$4"; }

wait_sources() { # EXPECTED-CONTENT
  local i
  for i in $(seq 30); do
    [ "$(cat "$E2E_WORK/sources.pxw")" = "$1" ] && return 0
    sleep 0.1
  done
  e2e_fail "sources.pxw holds:
$(cat "$E2E_WORK/sources.pxw")
expected:
$1"
}

# The icons of rows 0..9: "+" for a configured source, "-" for a free row.
list_icons() {
  local row out=""
  for row in 0 1 2 3 4 5 6 7 8 9; do
    if e2e_list_icon_on "$row"; then out+="+"; else out+="-"; fi
  done
  echo "$out"
}

e2e_start_app
e2e_main_window
demo_sources=$(cat "$E2E_WORK/sources.pxw")
[ "$(list_icons)" = "+++-------" ] || e2e_fail "fresh list icons: $(list_icons)"

# Row 4: an Axis camera (the third type) at 127.0.0.1:8554, channel 3.
e2e_click $(list_row 4)
e2e_wheel "${type_choice[@]}" 2
e2e_type_into "${address_field[@]}" "127.0.0.1:8554"
e2e_type_into "${name_field[@]}" "Gate north"
e2e_type_into "${channel_field[@]}" 3
e2e_click "${apply_button[@]}"
sources="$demo_sources
$(source_line 4 2 3 127.0.0.1:8554)"
wait_sources "$sources"
[ "$(cat "$E2E_WORK/sources.names" 2>/dev/null)" = "4 Gate north" ] ||
  e2e_fail "sources.names holds: $(cat "$E2E_WORK/sources.names" 2>&1)"

# Row 6: "Local video (file)", picked in the file dialog by typing its path.
e2e_click $(list_row 6)
e2e_wheel "${type_choice[@]}" 16
e2e_click "${browse_button[@]}"
dialog=$(e2e_wait_window "Browse..." 15)
xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || true
sleep 0.5
xdotool key ctrl+l sleep 0.3 type --delay 20 "$E2E_WORK/clips/demo-colorbars.mp4"
sleep 0.3
xdotool key Return
for _ in $(seq 50); do
  xdotool search --onlyvisible --name '^Browse\.\.\.$' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --onlyvisible --name '^Browse\.\.\.$' >/dev/null 2>&1 && e2e_fail "the file dialog stayed open"
e2e_click "${apply_button[@]}"
sources="$sources
$(source_line 6 16 0 "$E2E_WORK/clips/demo-colorbars.mp4")"
wait_sources "$sources"

# Row 7: the demo, whose type fills the address by itself.
e2e_click $(list_row 7)
e2e_wheel "${type_choice[@]}" 17
e2e_click "${apply_button[@]}"
sources="$sources
$(source_line 7 17 0 "Ostrel OpenGL demo")"
wait_sources "$sources"

e2e_click $(list_row 9)
[ "$(list_icons)" = "+++-+-++--" ] || e2e_fail "list icons after configuring: $(list_icons)"
echo "three sources configured"

wmctrl -c "Ostrel PXW Manager"
e2e_wait_exit "$APP_PID" 20 || e2e_fail "the program did not end after the close request"
e2e_check_app_log
[ "$(cat "$E2E_WORK/sources.pxw")" = "$sources" ] || e2e_fail "quitting changed the sources file"

e2e_start_app
e2e_main_window
[ "$(list_icons)" = "+++-+-++--" ] || e2e_fail "list icons after the restart: $(list_icons)"
[ "$(cat "$E2E_WORK/sources.pxw")" = "$sources" ] || e2e_fail "starting changed the sources file"
# Applying a loaded row unchanged writes the same file: what was loaded is
# exactly what was entered.
e2e_click $(list_row 6)
e2e_click "${apply_button[@]}"
e2e_click $(list_row 4)
e2e_click "${apply_button[@]}"
sleep 0.5
[ "$(cat "$E2E_WORK/sources.pxw")" = "$sources" ] || e2e_fail "re-applying loaded rows changed them:
$(cat "$E2E_WORK/sources.pxw")"
[ "$(cat "$E2E_WORK/sources.names")" = "4 Gate north" ] ||
  e2e_fail "after the restart sources.names holds: $(cat "$E2E_WORK/sources.names")"
echo "after the restart the sources and the name are as entered"

wmctrl -c "Ostrel PXW Manager"
e2e_wait_exit "$APP_PID" 20 || e2e_fail "the program did not end after the second close request"
e2e_check_app_log
