# The Debian package (cpack -G DEB, run by scripts/package.sh): the files of an install under /usr,
# its dependencies worked out by dpkg-shlibdeps from what the programs and modules link against.

set(CPACK_PACKAGE_NAME lucebox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Lucebox developers")
set(CPACK_PACKAGE_CONTACT "The Lucebox developers <maintainers@lucebox.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compose messages and program LED message signs")
set(CPACK_PACKAGE_DESCRIPTION
    "Lucebox programs small monochrome LED message signs, 12 or 16 dots high,
over a serial line or a serial server on the network. The desktop program
composes up to eight rows of text or pictures, shows them dot for dot and
sends them to the sign; lucebox-cli does the same from the command line for
one sign or many; lucebox-display is a simulated sign; lucebox-agent serves
the signs of a site from an MQTT broker.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
# The files are installed with their final paths (the service's ExecStart names the program).
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The faces the rows are drawn in by default; a simulated sign and the service need no more.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-unifont, xfonts-wqy, fonts-wqy-zenhei, fonts-dejavu-core, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mosquitto, ser2net")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# What Debian asks of every package: the copyright and a changelog, in the documentation folder.
install(FILES res/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lucebox)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/res/debian/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/res/debian/changelog)
add_custom_target(lucebox-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lucebox)

include(CPack)
