#!/usr/bin/env bash
# The launcher starts the real program under a window manager: its main window
# is titled "Ostrel PXW Manager" and is 900 x 750; a close request through the
# window manager ends the process and leaves the settings file written.
source "$(dirname "$0")/e2e-lib.sh"

e2e_start_display
e2e_prepare_home
e2e_start_app
wid=$(e2e_wait_window "Ostrel PXW Manager")
sleep 1

read -r x y w h < <(e2e_outer_geometry "$wid")
[ "$w" = 900 ] && [ "$h" = 750 ] || e2e_fail "main window is ${w}x${h}, expected 900x750"
# Centred on the 1920 x 1200 screen, give or take the window manager's frame.
cx=$((x + w / 2)); cy=$((y + h / 2))
[ $((cx - 960)) -le 40 ] && [ $((960 - cx)) -le 40 ] && [ $((cy - 600)) -le 40 ] && [ $((600 - cy)) -le 40 ] ||
  e2e_fail "main window centre at $cx,$cy, expected about 960,600"
[ -f "$E2E_WORK/PXWDemo_wdr.xrc" ] || e2e_fail "working directory was not laid out"
[ -f "$E2E_WORK/sources.pxw" ] || e2e_fail "demo sources file missing"

wmctrl -c "Ostrel PXW Manager"
e2e_wait_exit "$APP_PID" 20 || e2e_fail "program did not end after the close request"
[ -f "$E2E_SETTINGS" ] || e2e_fail "settings file not written"
for key in StartupMode Layout Width Height PXWMode RecoverStreams; do
  grep -q "^$key=" "$E2E_SETTINGS" || e2e_fail "settings file lacks $key"
done
echo "main window ${w}x${h} at ${x},${y}; settings written"
