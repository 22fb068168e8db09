#!/usr/bin/env bash
# The Debian package.
#   test_package.sh build     builds it and checks what it holds and asks for:
#                             the launcher, the program, the resources, the
#                             desktop entry and the icon; the run-time libraries
#                             and GStreamer plugins, no development packages and
#                             no sanitizer runtime
#   test_package.sh install   when this runs as root with apt and the package is
#                             not installed already: installs the package built
#                             by "build", runs the end-to-end smoke test against
#                             the installed launcher and removes the package
set -euo pipefail
root=${PXW_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
work=${PXW_BINARY_DIR:-$root/build}/package
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "${1:-build}" = install ]; then
  deb=$(ls "$work"/pxw-manager_*_amd64.deb 2>/dev/null | tail -n1)
  [ -f "$deb" ] || fail "no package built"
else
  rm -f "$work"/pxw-manager_*_amd64.deb
  deb=$("$root/scripts/make-deb" "$work/build" "$work" | tail -n1)
  [ -f "$deb" ] || fail "no package built"
fi
case ${deb##*/} in pxw-manager_*_amd64.deb) ;; *) fail "package named ${deb##*/}" ;; esac
echo "package: ${deb##*/} ($(du -k "$deb" | cut -f1) KiB)"

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in \
  ./usr/bin/pxw-manager \
  ./usr/libexec/pxw-manager/pxw-manager \
  ./usr/share/applications/pxw-manager.desktop \
  ./usr/share/icons/hicolor/48x48/apps/pxw-manager.png \
  ./usr/share/pxw-manager/prepare-workdir \
  ./usr/share/pxw-manager/make-clips \
  ./usr/share/pxw-manager/resources/PXWDemo_wdr.xrc \
  ./usr/share/pxw-manager/resources/protocols.txt \
  ./usr/share/pxw-manager/resources/sources.pxw \
  ./usr/share/pxw-manager/resources/license/license.txt \
  ./usr/share/pxw-manager/resources/texture1.bmp; do
  grep -qxF "$path" <<<"$contents" || fail "package lacks $path"
done
grep -q '/resources/clips' <<<"$contents" && fail "package carries generated clips"

depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for dep in libwxgtk3.2 libwxgtk-gl3.2 libwxbase3.2 libgstreamer1.0-0 libgstreamer-plugins-base1.0-0 \
  libgtk-3-0 libx11-6 libglu1-mesa gstreamer1.0-plugins-base gstreamer1.0-plugins-good \
  gstreamer1.0-plugins-bad gstreamer1.0-libav gstreamer1.0-x; do
  grep -q "$dep" <<<"$depends" || fail "Depends lacks $dep"
done
grep -Eq -- '-dev\b' <<<"$depends" && fail "Depends names a development package"
grep -Eq 'libasan|libubsan|libtsan' <<<"$depends" && fail "the packaged program is a sanitizer build"
[ "${1:-build}" = install ] || exit 0

# The installed smoke test changes the system: only as root, with apt, and
# never over an installation that was there before.
if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null; then
  echo "installation skipped: not root"
  exit 0
fi
if dpkg-query -W -f='${Status}' pxw-manager 2>/dev/null | grep -q 'install ok installed'; then
  echo "installation skipped: pxw-manager is installed already"
  exit 0
fi
trap 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq pxw-manager >/dev/null 2>&1 || true' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null ||
  fail "apt-get install of the package failed"
[ -x /usr/bin/pxw-manager ] || fail "launcher not installed"
PXW_LAUNCHER=/usr/bin/pxw-manager bash "$root/tests/e2e/test_shell.sh"
echo "installed package starts from its launcher"
