# The Debian package: `cpack -G DEB` in a build directory (scripts/make-deb
# does it from an optimised build of the program alone). The package installs
# under /usr: the program in libexec, the launcher on the PATH, the resources,
# the desktop entry and the icon.
#
# Shared-library dependencies come from dpkg-shlibdeps; the GStreamer plugins
# the program loads at run time are listed by hand, since no linker sees them:
#   base  playbin parts, typefind, videoconvert/videoscale, udpsrc, tcp
#   good  rtspsrc, souphttpsrc, multipartdemux, jpegdec, qtdemux, matroska, flv
#   bad   tsdemux, h264/h265 parsers
#   libav the H.264, H.265, MPEG-2 and MPEG-4 decoders
#   x     ximagesink
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pxw-manager)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "PXW Manager developers <pxw-manager@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "operator's console of a video wall driven by one computer")
set(CPACK_PACKAGE_DESCRIPTION
    "PXW Manager shows network cameras and encoders, local video files and an\n\
OpenGL demo picture on a wall of one to four monitors: sources are dragged\n\
onto the panels of a workspace, sent to the monitors as borderless windows\n\
and saved and restored as named presets.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "bash, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, \
gstreamer1.0-libav, gstreamer1.0-x, libgl1-mesa-dri")
# ffmpeg makes the demo clips at the first start; without it the program runs
# and says that it could not make them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg, gstreamer1.0-plugins-ugly")
include(CPack)
