# The Debian package of what packaging/ installs: vantrel_<version>_<arch>.deb, with its
# dependencies found by dpkg-shlibdeps from the shared libraries the program links, so a
# new library (Qt module, libmosquitto) is picked up without editing a list.
# scripts/package builds it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vantrel")
set(CPACK_PACKAGE_CONTACT "${VANTREL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "switch X10 lamps and appliances through a CM17A")
set(CPACK_PACKAGE_DESCRIPTION
    "Vantrel sends X10 commands through a CM17A, the small RF transmitter that plugs
into a serial port, from its window, from the command line (for scripts and
voice assistants), from script files and from an MQTT broker for Home
Assistant. It can also watch the Internet connection and reset the modem when
it stays down. A resident copy without a window runs as a systemd user
service.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build names its target (cmake/aarch64-linux-gnu.cmake: arm64); otherwise CPack
# asks dpkg for the build machine's architecture.
if(VANTREL_DEB_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VANTREL_DEB_ARCHITECTURE})
endif()
include(CPack)
