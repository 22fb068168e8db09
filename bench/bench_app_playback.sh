#!/usr/bin/env bash
# CPU of the whole program playing a wall of N = 1, 4, 16 windows, next to the
# same N pipelines run by gst-launch-1.0 (decode, convert, scale to the tile
# size, ximagesink) and to bare decode (decodebin ! fakesink), all playing the
# same 640x360 H.264 clip on one 1920x1200 monitor; the X server's share is
# listed apart.
#   bench/bench_app_playback.sh BINARY CLIP
# Usually run through scripts/bench-app-playback, which builds the program and
# makes the clip. The program runs under its own Xvfb and openbox from a fresh
# working directory; the wall comes from a preset restored on the preset page
# with xdotool, and the main window is minimised while the figures are taken
# so that every tile is in sight, as the gst-launch windows are.
set -euo pipefail
export PXW_BINARY=$(realpath "$1")
clip=$(realpath "$2")
warm_up=3
measure=15

source "$(dirname "$0")/../tests/e2e/e2e-lib.sh"
e2e_start_display 1920x1200
e2e_prepare_home
xserver=$(cat "/tmp/.X${DISPLAY#:}-lock" | tr -d ' ')

side_of() { case $1 in 1) echo 1 ;; 4) echo 2 ;; 16) echo 4 ;; esac; }

# One monitor of 1920 x 1200, opening on the preset page; source 0 is the
# clip; preset tilesN is an N-window grid over the monitor.
mkdir -p "$E2E_WORK/Presets" "$(dirname "$E2E_SETTINGS")"
printf '%8d %8d %8d %8d %8d %100s\n' 0 16 0 0 0 "$clip" >"$E2E_WORK/sources.pxw"
printf '[SOFTWARE/Ostrel/PXW]\nStartupMode=1\nPXWMode=0\nLayout=0\nWidth=1920\nHeight=1200\n' >"$E2E_SETTINGS"
for n in 1 4 16; do
  side=$(side_of "$n")
  w=$((1920 / side)) h=$((1200 / side))
  {
    echo "2 0 0 0 0 0 0 0 0 0"
    for i in $(seq 0 $((n - 1))); do echo "1 0 $((w * (i % side))) $((h * (i / side))) $w $h 0 0 0 0"; done
  } >"$E2E_WORK/Presets/tiles$n.preset"
done

# User + system seconds of a process so far.
cpu_of() { awk -v hz="$(getconf CLK_TCK)" '{sub(/^.*\) /, ""); print ($12 + $13) / hz}' "/proc/$1/stat"; }

# Samples the CPU of PID and of the X server over the measuring time into
# CPU and XCPU, in CPU seconds per wall second.
measure() {
  local pid=$1 p0 x0 t0 p1 x1 t1
  sleep "$warm_up"
  p0=$(cpu_of "$pid") x0=$(cpu_of "$xserver") t0=$(date +%s.%N)
  sleep "$measure"
  p1=$(cpu_of "$pid") x1=$(cpu_of "$xserver") t1=$(date +%s.%N)
  read -r CPU XCPU < <(awk -v a="$p0" -v b="$p1" -v c="$x0" -v d="$x1" -v s="$t0" -v e="$t1" \
    'BEGIN {printf "%.3f %.3f\n", (b - a) / (e - s), (d - c) / (e - s)}')
}

app_figures() { # N
  e2e_start_app
  e2e_main_window
  e2e_restore_preset "tiles$1" "$1"
  xdotool windowminimize "$MAIN"
  measure "$APP_PID"
  wmctrl -c "Ostrel PXW Manager"
  e2e_wait_exit "$APP_PID" 30 || e2e_fail "the program did not end after the close request"
}

launch_figures() { # N WIDTH HEIGHT bare|naive
  local argv=() i pid
  for i in $(seq "$1"); do
    argv+=(filesrc "location=$clip" ! decodebin !)
    if [ "$4" = bare ]; then
      argv+=(fakesink sync=true)
    else
      argv+=(videoconvert ! videoscale ! "video/x-raw,width=$2,height=$3" ! ximagesink)
    fi
  done
  gst-launch-1.0 -q "${argv[@]}" >/dev/null 2>&1 &
  pid=$!
  E2E_PIDS+=("$pid")
  measure "$pid"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

echo "bench_app_playback: the whole program, $(gst-launch-1.0 --gst-version | head -n1), $(nproc) cores"
echo
echo "CPU, 640x360 H.264 clip at 25 fps, windows tiling one 1920x1200 monitor"
echo "(CPU seconds per wall second over $measure s after $warm_up s; X server apart)"
echo
printf '   %3s  %9s  %8s  %10s  %11s  %10s  %10s  %13s\n' N tile app gst-launch "bare decode" \
  app/launch app/decode "X srv app/gl"
for n in 1 4 16; do
  side=$(side_of "$n")
  w=$((1920 / side)) h=$((1200 / side))
  app_figures "$n"
  app=$CPU app_x=$XCPU
  launch_figures "$n" "$w" "$h" naive
  naive=$CPU naive_x=$XCPU
  launch_figures "$n" "$w" "$h" bare
  bare=$CPU
  awk -v n="$n" -v t="${w}x$h" -v a="$app" -v g="$naive" -v d="$bare" -v ax="$app_x" -v gx="$naive_x" \
    'BEGIN {printf "   %3d  %9s  %8.3f  %10.3f  %11.3f  %10.2f  %10.2f  %6.2f/%-6.2f\n", n, t, a, g, d, a / g, a / d, ax, gx}'
done
