#!/usr/bin/env bash
# Runs a command inside a private D-Bus session whose Secret Service is a
# gnome-keyring-daemon with a fresh, unlocked keyring in a temporary home,
# so that a test never touches the user's own keyring.
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
  XDG_STATE_HOME="$home/state" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/run"
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
unset GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
exec dbus-run-session -- bash -c '
  set -euo pipefail
  printf %s "keyring-password" |
    gnome-keyring-daemon --unlock --components=secrets >/dev/null
  "$@"
  status=$?
  exit $status
' with-private-keyring "$@"
