#!/usr/bin/env bash
# Runs the media tests under GStreamer's leaks tracer and fails when any
# GStreamer object (element, pad, bus, buffer, caps, event, message, ...) is
# still alive once they have closed GStreamer down. LeakSanitizer (in an
# AddressSanitizer build) unwinds every allocation whole meanwhile, so it
# takes the narrow suppressions alone and reports any other GLib memory
# that was lost.
#   leaks-tracer.sh PXW_MEDIA_TESTS
# GST_LEAKS_TRACER_STACK_TRACE=1 shows where each leaked object was made.
set -uo pipefail
tests=${1:?usage: leaks-tracer.sh PXW_MEDIA_TESTS}
here=$(cd "$(dirname "$0")" && pwd)
# GLib has no frame pointers: only whole stacks reach the names in lsan.supp.
# The last "suppressions" given is the one LeakSanitizer keeps.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/../sanitizers/lsan.supp"
work=$(mktemp -d)
# PXW_KEEP_LEAKS_LOG=1 keeps the tracer's logs for a closer look.
if [ -n "${PXW_KEEP_LEAKS_LOG:-}" ]; then
  echo "leaks-tracer: logs in $work"
else
  trap 'rm -rf "$work"' EXIT
fi

# Every media test but the picture comparisons and the overload test, which
# add nothing to the roads (and the overload test's lag cannot hold under the
# tracer): a play/stop cycle on a local file, the URL road (plain RTSP,
# axrtpu, multipart JPEG over HTTP) and the device source (RTSP, multipart
# JPEG, MPEG-TS over UDP), and every way a connection fails or is cancelled.
filter='-*RenderQuality*:LoadShedding.*'

# Runs the media tests matching $1 under the tracer; its report goes to
# $work/$2.log, one line per object alive at the end.
run_traced() {
  local log="$work/$2.log"
  GST_TRACERS=leaks GST_DEBUG="GST_TRACER:7" GST_DEBUG_NO_COLOR=1 GST_DEBUG_FILE="$log" \
    "$tests" --gtest_filter="$1" >"$work/$2.out" 2>&1
  local status=$?
  if ! grep -q 'format string: object-alive' "$log"; then
    echo "leaks-tracer: GStreamer's leaks tracer did not run" >&2
    cat "$work/$2.out" >&2
    return 2
  fi
  return $status
}

# The check itself: one buffer kept to the end must be reported.
if ! PXW_MEDIA_LEAK_ONE_BUFFER=1 run_traced AxrtpuScheme.PlainRtspUrlsKeepEveryTransport canary; then
  cat "$work/canary.out" >&2
  exit 1
fi
if ! grep -q ':: object-alive, type-name=(string)GstBuffer' "$work/canary.log"; then
  echo "leaks-tracer: a kept buffer was not reported" >&2
  exit 1
fi

run_traced "$filter" media
status=$?
cat "$work/media.out"
leaks=$(grep -F ':: object-alive, ' "$work/media.log")
if [ -n "$leaks" ]; then
  echo "leaks-tracer: GStreamer objects still alive after gst_deinit:" >&2
  echo "$leaks" | sed -E 's/^.*(object-alive, )/\1/' | head -n 100 >&2
  exit 1
fi
if [ $status -ne 0 ]; then
  echo "leaks-tracer: the media tests failed" >&2
  exit 1
fi
echo "leaks-tracer: no GStreamer object leaked"
