#!/usr/bin/env bash
# The launcher starts the real program under a window manager: its main window
# is titled "Ostrel PXW Manager", its client area (which holds the pages) is
# 900 x 750 with the window manager's frame around it, and it is centred on
# the screen; the last controls of the setup page, the "Setup" and "Presets"
# choices of "Open at start-up", are on screen and "Presets" can be clicked; a close request through
# the window manager ends the process and leaves the settings file written
# with that choice. Checked with openbox's own frame and again with a theme of
# a much taller caption and wider borders, as a desktop's manager may draw.
source "$(dirname "$0")/e2e-lib.sh"

e2e_start_display

# pixels_like X Y W H EXPR: how many pixels of the screenshot's rectangle
# satisfy the awk expression EXPR over r, g, b.
pixels_like() {
  convert "$SHOT" -crop "${3}x${4}+$1+$2" -depth 8 txt:- 2>/dev/null |
    sed -nE 's/^[0-9]+,[0-9]+: *\(([0-9.]+),([0-9.]+),([0-9.]+).*/\1 \2 \3/p' |
    awk "{r = int(\$1); g = int(\$2); b = int(\$3)} $5 {n++} END {print n + 0}"
}
# The radio buttons' indicators, side by side: 14 x 14 around client (22,
# 739) for "Setup" and (112, 739) for "Presets"; a chosen one is
# filled blue.
setup_radio=22
presets_radio=112
radio_y=739
blue_in_radio() { pixels_like $((CX + $1 - 7)) $((CY + radio_y - 7)) 14 14 'b > r + 60 && b > g + 30'; }

check_main_window() {
  local theme=$1 x y w h l r t b i
  rm -rf "$E2E_TMP/home" # a first start each time
  e2e_prepare_home
  e2e_start_app
  e2e_main_window
  read -r x y w h < <(e2e_geometry "$MAIN")
  read -r l r t b < <(xprop -id "$MAIN" _NET_FRAME_EXTENTS |
    sed -nE 's/.*= *([0-9]+), *([0-9]+), *([0-9]+), *([0-9]+).*/\1 \2 \3 \4/p')
  [ "$w" = 900 ] && [ "$h" = 750 ] || e2e_fail "$theme: client area is ${w}x${h}, expected 900x750"
  # Centred on the 1920 x 1200 screen, frame included, give or take a little.
  local cx=$((x - l + (w + l + r) / 2)) cy=$((y - t + (h + t + b) / 2))
  [ $((cx - 960)) -le 10 ] && [ $((960 - cx)) -le 10 ] && [ $((cy - 600)) -le 10 ] && [ $((600 - cy)) -le 10 ] ||
    e2e_fail "$theme: main window centre at $cx,$cy, expected about 960,600"
  [ -f "$E2E_WORK/PXWDemo_wdr.xrc" ] || e2e_fail "working directory was not laid out"
  [ -f "$E2E_WORK/sources.pxw" ] || e2e_fail "demo sources file missing"

  # The start-up choices lie at client y 728..750: all of them on screen,
  # inside the client area, and choosing "Presets" fills its indicator.
  SHOT="$E2E_TMP/setup-page-$theme.png"
  import -window root "$SHOT"
  [ "$(blue_in_radio $setup_radio)" -gt 20 ] || e2e_fail "$theme: the chosen \"Setup\" is not drawn"
  [ "$(blue_in_radio $presets_radio)" -eq 0 ] || e2e_fail "$theme: \"Presets\" looks chosen already"
  e2e_click 140 $radio_y
  for i in $(seq 20); do
    import -window root "$SHOT"
    [ "$(blue_in_radio $presets_radio)" -gt 20 ] && break
    sleep 0.2
  done
  [ "$(blue_in_radio $presets_radio)" -gt 20 ] && [ "$(blue_in_radio $setup_radio)" -eq 0 ] ||
    e2e_fail "$theme: clicking \"Presets\" did not choose it"

  wmctrl -c "Ostrel PXW Manager"
  e2e_wait_exit "$APP_PID" 20 || e2e_fail "program did not end after the close request"
  [ -f "$E2E_SETTINGS" ] || e2e_fail "settings file not written"
  for key in StartupMode Layout Width Height PXWMode RecoverStreams; do
    grep -q "^$key=" "$E2E_SETTINGS" || e2e_fail "settings file lacks $key"
  done
  grep -qx "StartupMode=1" "$E2E_SETTINGS" || e2e_fail "$theme: the start-up choice was not stored"
  echo "$theme: client area ${w}x${h} at ${x},${y}, frame $l $r $t $b; \"Presets\" chosen and stored"
}

check_main_window openbox

# A taller caption and wider borders: the client area keeps its size.
cat >"$E2E_TMP/tall-frame.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <theme>
    <name>Breeze-ob</name>
    <font place="ActiveWindow"><name>sans</name><size>26</size></font>
    <font place="InactiveWindow"><name>sans</name><size>26</size></font>
  </theme>
</openbox_config>
XML
openbox --replace --config-file "$E2E_TMP/tall-frame.xml" >/dev/null 2>&1 &
E2E_PIDS+=("$!")
sleep 1
check_main_window tall-frame
