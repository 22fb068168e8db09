#!/usr/bin/env bash
# The real program against hostile files in its places: a damaged settings
# file, a settings folder that cannot be made, FIFOs and an endless device
# where the sources file and the protocol table belong, and a preset name too
# long for the file system. Each time the program starts without a message
# box and without waiting, its memory stays bounded, and the close ends the
# process; the one report it does show (the preset file it could not create)
# fits on the screen.
source "$(dirname "$0")/e2e-lib.sh"

e2e_start_display 1920x1200
screen_width=1920

# Visible windows other than the main window (message boxes, dialogs).
other_windows() {
  local w name
  for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    name=$(xdotool getwindowname "$w" 2>/dev/null || true)
    [ -n "$name" ] && [ "$name" != "Ostrel PXW Manager" ] && echo "$w $name"
  done
  return 0
}

resident_mb() {
  awk '/^VmRSS:/ {print int($2 / 1024)}' "/proc/$1/status" 2>/dev/null || echo 0
}

# The demo clips come from the build's cache (made once, shared with the GUI
# tests), so that the launcher finds them and starts the program at once.
provide_clips() {
  local cache=${PXW_BINARY_DIR:-$E2E_SOURCE_DIR/build}/test-clips
  mkdir -p "$cache" "$E2E_WORK/clips"
  flock "$cache/.lock" "$E2E_SOURCE_DIR/scripts/make-clips" "$cache" >/dev/null
  cp "$cache"/*.mp4 "$E2E_WORK/clips/"
}

# start_and_check NAME: starts the program, fails if it does not come up
# within 120 s or its memory passes 1.5 GB meanwhile, then watches for 3 s
# that no other window appears.
start_and_check() {
  local i wid="" deadline=$((SECONDS + 120))
  [ -d "$E2E_WORK/clips" ] || provide_clips
  e2e_start_app
  while [ "$SECONDS" -lt "$deadline" ]; do
    wid=$(xdotool search --onlyvisible --name '^Ostrel PXW Manager$' 2>/dev/null | head -n1 || true)
    [ -n "$wid" ] && break
    [ "$(resident_mb "$APP_PID")" -lt 1500 ] || e2e_fail "$1: memory passed 1.5 GB during start-up"
    kill -0 "$APP_PID" 2>/dev/null || e2e_fail "$1: the program ended: $(tail -n 20 "$E2E_TMP/app.log")"
    sleep 0.1
  done
  [ -n "$wid" ] || e2e_fail "$1: the main window did not appear within 120 s"
  for i in $(seq 15); do
    [ -z "$(other_windows)" ] || e2e_fail "$1: a window appeared: $(other_windows)"
    sleep 0.2
  done
  MAIN=$wid
}

fresh_home() {
  rm -rf "$E2E_TMP/home"
  e2e_prepare_home
}

close_and_check() {
  wmctrl -c "Ostrel PXW Manager"
  e2e_wait_exit "$APP_PID" 20 || e2e_fail "$1: the process did not end after the close: $(other_windows)"
  e2e_check_app_log
}

# ---- settings ---------------------------------------------------------------
fresh_home
mkdir -p "$(dirname "$E2E_SETTINGS")"
printf '[[[broken\n[SOFTWARE/Ostrel/PXW]\nStartupMode=0\nLayout=4\nWidth=abc\nHeight=768\nPXWMode=1\n' >"$E2E_SETTINGS"
start_and_check "damaged settings"
close_and_check "damaged settings"
for line in '[[[broken' 'Layout=4' 'Width=1920' 'Height=768' 'PXWMode=1'; do
  grep -qxF "$line" "$E2E_SETTINGS" || e2e_fail "damaged settings: no '$line' in: $(cat "$E2E_SETTINGS")"
done
echo "damaged settings: started and closed without a message; readable values kept"

# ---- FIFOs in place of the program's files, and no settings folder ---------
fresh_home
mkdir -p "$E2E_WORK"
mkfifo "$E2E_WORK/sources.pxw"
"$E2E_SOURCE_DIR/scripts/prepare-workdir" "$E2E_SOURCE_DIR/resources" "$E2E_WORK" 2>/dev/null
rm -f "$E2E_WORK/protocols.txt"
mkfifo "$E2E_WORK/protocols.txt"
echo x >"$E2E_TMP/a-file"
export XDG_CONFIG_HOME="$E2E_TMP/a-file/config" # a folder that cannot be made
start_and_check "FIFOs as sources.pxw and protocols.txt, no settings folder"
[ -p "$E2E_WORK/sources.pxw" ] && [ -p "$E2E_WORK/protocols.txt" ] || e2e_fail "a FIFO was replaced"
close_and_check "FIFOs, no settings folder"
grep -q 'settings' "$E2E_TMP/app.log" || e2e_fail "the failed settings write left no trace on stderr"
echo "FIFOs as sources.pxw and protocols.txt, settings folder that cannot be made: start and close without a message or a wait"

# ---- an endless device as the sources file, and a preset name too long -----
export XDG_CONFIG_HOME="$HOME/.config"
rm -f "$E2E_WORK/sources.pxw"
ln -s /dev/zero "$E2E_WORK/sources.pxw"
start_and_check "sources.pxw linked to /dev/zero"
echo "sources.pxw linked to /dev/zero: resident memory $(resident_mb "$APP_PID") MB after start-up"
read -r CX CY _ _ < <(e2e_geometry "$MAIN")
e2e_click 180 83 # ID_PRESET_TAB
e2e_click 100 563 # ID_PRESET_NAME
xdotool type --delay 2 "$(printf 'n%.0s' $(seq 300))"
e2e_click 100 602 # ID_ADDPRESET
box=""
for i in $(seq 50); do
  box=$(other_windows | head -n1 | cut -d' ' -f1)
  [ -n "$box" ] && break
  sleep 0.2
done
[ -n "$box" ] || e2e_fail "no report of the preset that could not be created"
sleep 0.5
read -r _ _ bw bh < <(e2e_outer_geometry "$box")
[ "$bw" -le "$screen_width" ] || e2e_fail "the report is $bw px wide on a $screen_width px screen"
xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
xdotool key Return
sleep 0.5
[ -z "$(other_windows)" ] || e2e_fail "the report did not close"
close_and_check "/dev/zero and preset name"
echo "report of a 300-character preset name: $bw x $bh px on a $screen_width px screen"
