#!/usr/bin/env bash
# Runs a Mosquitto broker on 127.0.0.1 for the bus tests, in the foreground
# (it becomes the broker: kill its pid to stop it).
#
#   start-broker.sh DIR PORT plain    anonymous clients, persistence in DIR
#   start-broker.sh DIR PORT secure   the README's secure broker: its
#       certificates, configuration and ACL taken from the README as they
#       stand, their paths moved into DIR, the listener on 127.0.0.1:PORT,
#       the certificate made for 127.0.0.1 and localhost. Users pxw-console,
#       alarm-panel and bms, each with the password "<user>-password".
#
# DIR is made when missing; a second start with the same DIR finds the
# broker's saved state (sessions, retained messages) again. The broker runs
# as the user that starts it (as root too: it would otherwise switch to the
# mosquitto user, who cannot read DIR).
set -euo pipefail
dir=${1:?folder} port=${2:?port} kind=${3:-plain}
root=$(cd "$(dirname "$0")/../.." && pwd)
broker=$(command -v mosquitto || echo /usr/sbin/mosquitto)
[ -x "$broker" ] || { echo "start-broker: mosquitto is not installed" >&2; exit 1; }
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
user=$(id -un)

# The fenced block after the README's marker "<!-- bus: NAME -->".
readme_block() {
  awk -v marker="<!-- bus: $1 -->" '
    $0 == marker { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }
  ' "$root/README.md"
}

# The README's paths, names and port, moved to this test's.
localise() {
  sed -e "s|/etc/mosquitto/pxw|$dir|g" -e "s|/var/lib/mosquitto/|$dir/|g" \
      -e "s|broker\.lan|localhost|g" -e "s|192\.168\.1\.10|127.0.0.1|g" \
      -e "s|^listener 8883\$|listener $port 127.0.0.1|"
}

case $kind in
  plain)
    cat >"$dir/mosquitto.conf" <<CONF
listener $port 127.0.0.1
allow_anonymous true
persistence true
persistence_location $dir/
autosave_interval 1
CONF
    ;;
  secure)
    if [ ! -e "$dir/ca.crt" ]; then
      certificates=$(readme_block certificates | localise)
      [ -n "$certificates" ] || { echo "start-broker: no certificates block in README.md" >&2; exit 1; }
      # The group the README gives the key to may not exist here.
      getent group mosquitto >/dev/null || certificates=$(printf '%s\n' "$certificates" | grep -v chgrp)
      (bash -euo pipefail -c "$certificates") >"$dir/openssl.log" 2>&1 ||
        { cat "$dir/openssl.log" >&2; exit 1; }
      rm -f "$dir/passwd"
      for who in pxw-console alarm-panel bms pxw-node-2; do
        flags=-b; [ -e "$dir/passwd" ] || flags="-c -b"
        # shellcheck disable=SC2086
        mosquitto_passwd $flags "$dir/passwd" "$who" "$who-password"
      done
      chmod 600 "$dir/passwd"
    fi
    readme_block acl | localise >"$dir/acl"
    chmod 600 "$dir/acl"
    readme_block mosquitto.conf | localise >"$dir/mosquitto.conf"
    grep -q "^listener $port 127.0.0.1\$" "$dir/mosquitto.conf" ||
      { echo "start-broker: the README's configuration has no 'listener 8883'" >&2; exit 1; }
    echo "autosave_interval 1" >>"$dir/mosquitto.conf"
    ;;
  *) echo "start-broker: unknown kind $kind" >&2; exit 2 ;;
esac
echo "user $user" >>"$dir/mosquitto.conf"
exec "$broker" -c "$dir/mosquitto.conf"
