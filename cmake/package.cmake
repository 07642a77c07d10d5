# `cpack -G DEB` in the build directory makes velmora_<version>_amd64.deb from the install
# rules; its library dependencies are read from the programs (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_CONTACT "The Velmora developers <dev@velmora.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "download manager and FTP client for the desktop")
# The long description; CPack puts the summary line above it.
set(CPACK_PACKAGE_DESCRIPTION "Velmora keeps a queue of HTTP, HTTPS, FTP and FTPS downloads and FTP uploads
and runs it unattended: a limit on jobs at once and on connections per
server, resume after every drop, retries, HTTP and FTP proxies, and whole FTP
directories expanded into jobs. It comes with an FTP client window, a
scheduler, a catalogue of downloaded files, and velget, the same engine on
the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so invisible to dpkg-shlibdeps: the windowing plug-ins and SVG icons.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
# The trace window runs traceroute; files and folders open through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "traceroute, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
