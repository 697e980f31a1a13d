# What an install holds, whatever its prefix: the programs find their files relative to their own
# folder (the command line's modules in lib/lucebox, Settings.ini and the manual under share), so
# the package and `cmake --install --prefix DIR` work alike. Each file belongs to the component
# of the Debian package that holds it (cmake/Package.cmake): common (Settings.ini), desktop (the
# window, package lucebox), cli, agent and display.

install(TARGETS lucebox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
install(TARGETS lucebox-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
install(TARGETS lucebox-display RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT display)
install(TARGETS lucebox-agent RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT agent)
# The agent's renderer is started by the agent alone: beside the command line's modules.
install(TARGETS lucebox-agent-renderer RUNTIME DESTINATION lib/lucebox COMPONENT agent)
install(FILES res/Settings.ini DESTINATION ${CMAKE_INSTALL_DATADIR}/lucebox COMPONENT common)

# The desktop program in menus, software centres and file managers: its entry, icon, AppStream
# description and the .zt4 document type.
install(FILES res/lucebox.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)
install(FILES res/io.github.lucebox.Lucebox.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT desktop)
install(FILES res/lucebox.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT desktop)
install(FILES res/lucebox-zt4.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages COMPONENT desktop)

# The icon drawn at the usual hicolor sizes.
find_program(LUCEBOX_RSVG_CONVERT rsvg-convert)
if(LUCEBOX_RSVG_CONVERT)
  set(LUCEBOX_ICON_SIZES 16 22 24 32 48 64 128 256)
  set(LUCEBOX_ICONS)
  foreach(size ${LUCEBOX_ICON_SIZES})
    set(icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/lucebox.png)
    add_custom_command(
      OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${LUCEBOX_RSVG_CONVERT} -w ${size} -h ${size} -o ${icon} ${CMAKE_SOURCE_DIR}/res/lucebox.svg
      DEPENDS ${CMAKE_SOURCE_DIR}/res/lucebox.svg)
    list(APPEND LUCEBOX_ICONS ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT desktop)
  endforeach()
  add_custom_target(lucebox-icons ALL DEPENDS ${LUCEBOX_ICONS})
else()
  message(STATUS "rsvg-convert not found: the icon is installed as SVG only")
endif()

# The agent as a service (pointing at the installed program), and an example configuration.
install(CODE "
  set(unit \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/lucebox-agent.service\")
  set(LUCEBOX_AGENT \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/lucebox-agent\")
  configure_file(\"${CMAKE_SOURCE_DIR}/res/lucebox-agent.service.in\" \"\${unit}\" @ONLY)
  message(STATUS \"Installing: \${unit}\")"
  COMPONENT agent)
# The agent's reference and examples: its configuration and the drop-in that hands the service
# the broker's password.
install(FILES docs/fleet.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lucebox-agent COMPONENT agent)
install(FILES examples/agent.conf res/agent/password.conf DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lucebox-agent/examples
        COMPONENT agent)
install(FILES ${CMAKE_BINARY_DIR}/bin/readme.pdf DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lucebox COMPONENT desktop)

# The command line's reference and its shell completion.
install(FILES docs/command-line.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/lucebox-cli COMPONENT cli)
install(FILES res/lucebox-cli.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME lucebox-cli COMPONENT cli)

# A plain install (not into a staging root) tells the desktop about the new document type.
install(CODE "
  if(NOT DEFINED ENV{DESTDIR})
    execute_process(COMMAND update-mime-database \"${CMAKE_INSTALL_FULL_DATADIR}/mime\" ERROR_QUIET OUTPUT_QUIET)
    execute_process(COMMAND update-desktop-database \"${CMAKE_INSTALL_FULL_DATADIR}/applications\" ERROR_QUIET OUTPUT_QUIET)
  endif()"
  COMPONENT desktop)
