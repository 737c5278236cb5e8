# What `cmake --install BUILD --prefix DIR` puts where: the programs, the font beside the game's
# other data, the desktop entry with its icons, and the manual pages.

install(TARGETS tumblix-setup RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/ALPHA.SET DESTINATION ${CMAKE_INSTALL_DATADIR}/tumblix)
foreach(page tumblix.6 tumblix-setup.6)
  configure_file(${CMAKE_SOURCE_DIR}/doc/${page} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endforeach()

if(TUMBLIX_WINDOW)
  install(TARGETS tumblix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  foreach(size ${TUMBLIX_ICON_SIZES})
    install(FILES ${CMAKE_BINARY_DIR}/icons/${size}x${size}/tumblix.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  # The entry names the program by its full path, known only once the prefix is: the game may be
  # installed where no PATH looks.
  install(CODE "
    set(bindir \"${CMAKE_INSTALL_BINDIR}\")
    if(NOT IS_ABSOLUTE \"\${bindir}\")
      set(bindir \"\${CMAKE_INSTALL_PREFIX}/\${bindir}\")
    endif()
    set(datadir \"${CMAKE_INSTALL_DATADIR}\")
    if(NOT IS_ABSOLUTE \"\${datadir}\")
      set(datadir \"\${CMAKE_INSTALL_PREFIX}/\${datadir}\")
    endif()
    include(\"${CMAKE_SOURCE_DIR}/cmake/desktopentry.cmake\")
    desktopentry(\"${CMAKE_SOURCE_DIR}/data/tumblix.desktop.in\" \"\${bindir}/tumblix\"
                 \"\$ENV{DESTDIR}\${datadir}/applications/tumblix.desktop\")
  ")
endif()
