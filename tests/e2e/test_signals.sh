#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP (systemd, the end of a session, Ctrl+C) end the
# program as closing its main window does: with a layout window playing, the
# process ends with status 0, the settings file is written again, and a
# sanitizer build reports nothing. A message box open at that moment is
# answered first; a preset being restored stops.
source "$(dirname "$0")/e2e-lib.sh"

e2e_start_display 1920x1200
e2e_prepare_home

# Monitors of 640 x 400; source 0 is a pure red clip.
mkdir -p "$(dirname "$E2E_SETTINGS")" "$E2E_WORK"
printf '%8d %8d %8d %8d %8d %100s\n' 0 16 0 0 0 clips/solid-red.mp4 >"$E2E_WORK/sources.pxw"
write_settings() {
  printf '[SOFTWARE/Ostrel/PXW]\nStartupMode=0\nPXWMode=0\nLayout=4\nWidth=640\nHeight=400\n' >"$E2E_SETTINGS"
}

# signal_ends_cleanly SIG: sends it; the program ends with status 0 and
# writes the settings file, read at start-up and removed since.
signal_ends_cleanly() {
  local status=0 kv
  rm "$E2E_SETTINGS"
  kill -s "$1" "$APP_PID"
  e2e_wait_exit "$APP_PID" 20 || e2e_fail "SIG$1: the program did not end"
  wait "$APP_PID" || status=$?
  [ "$status" = 0 ] || e2e_fail "SIG$1: exit status $status
$(cat "$E2E_TMP/app.log")"
  [ -f "$E2E_SETTINGS" ] || e2e_fail "SIG$1: settings file not written"
  for kv in StartupMode=0 PXWMode=0 Layout=4 Width=640 Height=400; do
    grep -qx "$kv" "$E2E_SETTINGS" || e2e_fail "SIG$1: settings file lacks $kv: $(cat "$E2E_SETTINGS")"
  done
  e2e_check_app_log
}

for sig in TERM INT HUP; do
  write_settings
  e2e_start_app
  e2e_main_window
  # Below the wall, so that the wall stays in sight.
  xdotool windowmove --sync "$MAIN" 1000 420
  sleep 0.5
  read -r CX CY _ _ < <(e2e_geometry "$MAIN")
  e2e_drag $((CX + 60)) $((CY + 140)) $((CX + 570)) $((CY + 410))
  e2e_wait_colour $((CX + 560)) $((CY + 400)) red 10
  e2e_click 530 627 # ID_SETUP_ADD: one window on monitor 1
  e2e_wait_colour 320 200 red 10
  signal_ends_cleanly "$sig"
  echo "SIG$sig with a layout window playing: exit status 0, settings written"
done

# The message box that confirms a saved preset is open.
write_settings
e2e_start_app
e2e_main_window
e2e_click 180 83 # ID_PRESET_TAB
e2e_click 100 563 # ID_PRESET_NAME
xdotool type --delay 30 "evening"
e2e_click 100 602 # ID_ADDPRESET
e2e_wait_window "Add Preset" 10 >/dev/null
signal_ends_cleanly TERM
echo "SIGTERM with a message box open: exit status 0, settings written"

# A hand-made preset of 5000 windows, far more than the wall holds, is being
# restored: the signal is served meanwhile all the same.
write_settings
mkdir -p "$E2E_WORK/Presets"
awk 'BEGIN {
  print "2 0 0 0 0 0 0 0 0 0"
  for (i = 0; i < 5000; i++)
    printf "1 %d %d %d 40 25 0 0 0 0\n", i % 16 ? -1 : 0, i % 16 * 40, int(i / 16) % 16 * 25
}' >"$E2E_WORK/Presets/huge.preset"
e2e_start_app
e2e_main_window
xdotool windowmove --sync "$MAIN" 1000 420
sleep 0.5
read -r CX CY _ _ < <(e2e_geometry "$MAIN")
e2e_click 180 83 # ID_PRESET_TAB
e2e_select_preset huge
e2e_pointer_to $((CX + 56)) $((CY + 369)) # ID_RESTOREPRESET
xdotool sleep 0.1 click 1 sleep 0.1
windows=$(xdotool search --name '^Layout Window( .*)?$' 2>/dev/null | wc -l)
signal_ends_cleanly TERM
finished=no
grep -q 'the rest left out' "$E2E_TMP/app.log" && finished=yes
echo "SIGTERM while a preset of 5000 windows is being restored ($windows windows open," \
  "restore finished: $finished): exit status 0, settings written"
