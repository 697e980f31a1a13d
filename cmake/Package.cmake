# The Debian packages (cpack -G DEB, run by scripts/package.sh), split as a box beside the signs
# needs them: lucebox (the desktop program), lucebox-cli, lucebox-agent (with its unit, no
# widgets), lucebox-display (the simulated sign) and lucebox-common (Settings.ini, which every
# program reads). Each holds the files of its install component under /usr; its dependencies are
# worked out by dpkg-shlibdeps from what its programs link against.

set(CPACK_PACKAGE_NAME lucebox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Lucebox developers")
set(CPACK_PACKAGE_CONTACT "The Lucebox developers <maintainers@lucebox.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The files are installed with their final paths (the service's ExecStart names the program).
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL common desktop cli agent display)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(LUCEBOX_ABOUT
    "Lucebox programs small monochrome LED message signs, 12 or 16 dots high,
over a serial line or a serial server on the network.")
set(LUCEBOX_SAME_VERSION "lucebox-common (= ${PROJECT_VERSION})")
# The faces rows are drawn in by default (16 dots, 12 dots, Chinese, Latin).
set(LUCEBOX_FONTS "fonts-unifont, xfonts-wqy, fonts-wqy-zenhei, fonts-dejavu-core")

set(CPACK_DEBIAN_COMMON_PACKAGE_NAME lucebox-common)
set(CPACK_DEBIAN_COMMON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_COMMON_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_COMMON_DESCRIPTION "LED message signs: files the Lucebox programs share
${LUCEBOX_ABOUT}
This package holds what its programs share: Settings.ini,
with the texts of every language.")

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME lucebox)
# libmosquitto is loaded when a client starts, so the packages name it themselves.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "${LUCEBOX_SAME_VERSION}, libmosquitto1 (>= 1.6)")
# libsecret: QtKeychain loads it to reach the desktop's keyring (the broker's password).
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "${LUCEBOX_FONTS}, xdg-utils, libsecret-1-0")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SUGGESTS "lucebox-cli, lucebox-display")
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION "LED message signs: the desktop program
${LUCEBOX_ABOUT}
The desktop program composes up to eight rows of text or
pictures, shows them dot for dot and sends them to the sign.")

set(CPACK_DEBIAN_CLI_PACKAGE_NAME lucebox-cli)
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "${LUCEBOX_SAME_VERSION}, libmosquitto1 (>= 1.6)")
set(CPACK_DEBIAN_CLI_PACKAGE_RECOMMENDS "${LUCEBOX_FONTS}")
set(CPACK_DEBIAN_CLI_PACKAGE_SUGGESTS "mosquitto-clients, ser2net")
set(CPACK_DEBIAN_CLI_DESCRIPTION "LED message signs: the command line
${LUCEBOX_ABOUT}
lucebox-cli reads, converts, draws and sends projects to one
sign or many, publishes them to a fleet over MQTT and shows the fleet.")

set(CPACK_DEBIAN_AGENT_PACKAGE_NAME lucebox-agent)
set(CPACK_DEBIAN_AGENT_PACKAGE_DEPENDS "${LUCEBOX_SAME_VERSION}, libmosquitto1 (>= 1.6)")
# Fonts only for texts drawn on the box; a box that forwards images needs none.
set(CPACK_DEBIAN_AGENT_PACKAGE_RECOMMENDS "${LUCEBOX_FONTS}")
set(CPACK_DEBIAN_AGENT_PACKAGE_SUGGESTS "mosquitto, ser2net, lucebox-cli")
set(CPACK_DEBIAN_AGENT_DESCRIPTION "LED message signs: the service of a site's signs
${LUCEBOX_ABOUT}
lucebox-agent serves the signs of a site from an MQTT broker:
each sign gets the image, schedule or text published for it or its group,
and its state is published back. It runs as a systemd service and needs no
desktop libraries.")

set(CPACK_DEBIAN_DISPLAY_PACKAGE_NAME lucebox-display)
set(CPACK_DEBIAN_DISPLAY_PACKAGE_DEPENDS "${LUCEBOX_SAME_VERSION}")
set(CPACK_DEBIAN_DISPLAY_DESCRIPTION "LED message signs: a simulated sign
${LUCEBOX_ABOUT}
lucebox-display is a simulated sign on a pseudo-terminal,
in a window or headless, for trying the programs without a sign.")

# What Debian asks of every package: the copyright and a changelog, in its documentation folder.
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/res/debian/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/res/debian/changelog)
add_custom_target(lucebox-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
foreach(component common desktop cli agent display)
  set(package lucebox-${component})
  if(component STREQUAL "desktop")
    set(package lucebox)
  endif()
  install(FILES res/debian/copyright ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
          COMPONENT ${component})
endforeach()

include(CPack)
