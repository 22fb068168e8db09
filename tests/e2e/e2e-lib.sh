# Helpers for end-to-end tests: the real binary under its own Xvfb, with
# openbox as window manager, driven with xdotool. Source this file.
#   e2e_start_display [WxH]    Xvfb + openbox on a free display, exported DISPLAY
#   e2e_prepare_home           fresh HOME / XDG dirs under $E2E_TMP
#   e2e_start_app              the launcher with $PXW_BINARY, pid in $APP_PID
#   e2e_wait_window NAME [s]   prints the window id once it is mapped
#   e2e_geometry WID           prints "X Y W H" of the window's frame-less area
#   e2e_pixel X Y              prints "R G B" of the root window at X,Y
#   e2e_fail MESSAGE           prints and exits 1 (cleanup runs)
set -euo pipefail

E2E_SOURCE_DIR=${PXW_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
E2E_TMP=$(mktemp -d /tmp/pxw-e2e-XXXXXX)
E2E_PIDS=()

e2e_cleanup() {
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  sleep 0.2
  for pid in "${E2E_PIDS[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

e2e_fail() {
  echo "FAIL: $*" >&2
  if [ -n "${DISPLAY:-}" ]; then
    import -window root "/tmp/pxw-e2e-failure-$$.png" 2>/dev/null && echo "screenshot: /tmp/pxw-e2e-failure-$$.png" >&2
  fi
  exit 1
}

e2e_start_display() {
  local size=${1:-1920x1200}
  local n
  for n in $(seq 200 400); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
    local pid=$!
    E2E_PIDS+=("$pid")
    export DISPLAY=":$n"
    local i
    for i in $(seq 50); do
      if xdpyinfo >/dev/null 2>&1; then break; fi
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null && xdpyinfo >/dev/null 2>&1; then
      openbox >/dev/null 2>&1 &
      E2E_PIDS+=("$!")
      sleep 0.5
      return 0
    fi
  done
  e2e_fail "no free display"
}

e2e_prepare_home() {
  export HOME="$E2E_TMP/home"
  export XDG_CONFIG_HOME="$HOME/.config"
  export XDG_DATA_HOME="$HOME/.local/share"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
  E2E_WORK="$XDG_DATA_HOME/pxw-manager"
  E2E_SETTINGS="$XDG_CONFIG_HOME/pxw-manager/pxw-manager.conf"
}

e2e_start_app() {
  "$E2E_SOURCE_DIR/scripts/launch" "$PXW_BINARY" >"$E2E_TMP/app.log" 2>&1 &
  APP_PID=$!
  E2E_PIDS+=("$APP_PID")
}

e2e_wait_window() {
  local name=$1 timeout=${2:-30} i wid
  for i in $(seq $((timeout * 10))); do
    wid=$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null | head -n1 || true)
    if [ -n "$wid" ]; then echo "$wid"; return 0; fi
    sleep 0.1
  done
  cat "$E2E_TMP/app.log" >&2 || true
  e2e_fail "window '$name' did not appear"
}

e2e_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'
}

e2e_pixel() {
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | tail -n1 |
    sed -E 's/.*\(([0-9.]+),([0-9.]+),([0-9.]+).*/\1 \2 \3/' | awk '{printf "%d %d %d\n", $1, $2, $3}'
}

e2e_wait_exit() {
  local pid=$1 timeout=${2:-15} i
  for i in $(seq $((timeout * 10))); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}
