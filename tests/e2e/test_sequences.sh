#!/usr/bin/env bash
# A sequence dragged from the Sequences page onto the workspace panel, as a
# hand does: the panel shows its two clips in turn, red and blue, each for
# its 3 s, and every look at the screen in between finds one of them, never
# black. The program's log says the sequence plays.
source "$(dirname "$0")/e2e-lib.sh"

e2e_start_display 1920x1200
e2e_prepare_home

mkdir -p "$(dirname "$E2E_SETTINGS")" "$E2E_WORK/Sequences"
printf '[SOFTWARE/Ostrel/PXW]\nStartupMode=0\nPXWMode=0\nLayout=0\nWidth=1920\nHeight=1200\n' >"$E2E_SETTINGS"
{
  printf '%8d %8d %8d %8d %8d %100s\n' 0 16 0 0 0 clips/solid-red.mp4
  printf '%8d %8d %8d %8d %8d %100s\n' 1 16 0 0 0 clips/solid-blue.mp4
} >"$E2E_WORK/sources.pxw"
printf '# source seconds\n0 3\n1 3\n' >"$E2E_WORK/Sequences/RB.sequence"

e2e_start_app
e2e_main_window

e2e_click 528 83 # ID_SEQUENCE_TAB
# The list's first row is the sequence; the workspace panel fills 299..835 x 200..600.
e2e_drag $((CX + 40)) $((CY + 170)) $((CX + 570)) $((CY + 410))
px=$((CX + 560))
py=$((CY + 300))
e2e_wait_colour "$px" "$py" red 15
sleep 1

# One look at the screen: red, blue, or what else it shows.
colour_now() {
  local r g b
  read -r r g b < <(e2e_pixel "$px" "$py")
  if [ "$r" -gt 180 ] && [ "$g" -lt 80 ] && [ "$b" -lt 80 ]; then
    echo red
  elif [ "$b" -gt 180 ] && [ "$r" -lt 80 ] && [ "$g" -lt 80 ]; then
    echo blue
  else
    echo "other $r $g $b"
  fi
}

# Two step changes, red -> blue -> red, watched all the way.
seen=red
changes=0
start=$(date +%s)
while [ "$changes" -lt 2 ]; do
  now=$(colour_now)
  case "$now" in
    other*) e2e_fail "between the steps the panel showed neither clip: ${now#other }" ;;
  esac
  if [ "$now" != "$seen" ]; then
    seen=$now
    changes=$((changes + 1))
  fi
  [ $(($(date +%s) - start)) -lt 30 ] || e2e_fail "the sequence did not step: still $seen after 30 s"
done
[ "$seen" = red ] || e2e_fail "after two steps the panel shows $seen"

log="$XDG_STATE_HOME/pxw-manager/pxw-manager.log"
grep -q 'workspace panel 1: plays the sequence RB (2 steps) from step 1' "$log" ||
  e2e_fail "the log does not say the sequence plays: $(cat "$log")"
e2e_check_app_log
echo "the sequence stepped red -> blue -> red with no other picture between"
