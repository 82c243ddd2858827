# `make package`: a Debian package of what `cmake --install` puts under the prefix: the window
# program, its launcher entry, metadata and icons. The service double and the tests have no install
# rules and stay out.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessary)
set(CPACK_PACKAGE_VENDOR tessary)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client for chats, channels, events and calls")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "tessary developers <desktop@tessary.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The package's long description; its first line is the summary above.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The tessary desktop client: personal and public chats with pictures, files and
 voice messages, live counters, and sign-in by e-mail, phone or QR code.")
# The libraries the program links come from dpkg-shlibdeps; what it loads by name at run time
# (GStreamer's elements for calls, the emoji font the page draws with) is listed here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-nice, fonts-noto-color-emoji")
include(CPack)
