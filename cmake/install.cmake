# What `cmake --install BUILD --prefix DIR` puts where: the programs, the font beside the game's
# other data, the desktop entry with its icons and its AppStream description, the manual pages, and
# the licence and the news. Every file goes into the installation's manifest, which the `uninstall`
# target reads; the folders the installation makes are noted beside it.

set(TUMBLIX_INSTALL_FOLDERS ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_DATADIR}/tumblix ${CMAKE_INSTALL_MANDIR}/man6
                            ${CMAKE_INSTALL_DOCDIR})
if(TUMBLIX_WINDOW)
  foreach(size ${TUMBLIX_ICON_SIZES})
    list(APPEND TUMBLIX_INSTALL_FOLDERS ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  list(APPEND TUMBLIX_INSTALL_FOLDERS ${CMAKE_INSTALL_DATADIR}/applications ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()
# First of all, before any file is put in place.
install(CODE "
  set(TUMBLIX_INSTALL_FOLDERS \"${TUMBLIX_INSTALL_FOLDERS}\")
  set(TUMBLIX_FOLDERS_MADE \"${CMAKE_BINARY_DIR}/install_folders.txt\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/installfolders.cmake\")
")

install(TARGETS tumblix-setup tumblix-headless RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/ALPHA.SET DESTINATION ${CMAKE_INSTALL_DATADIR}/tumblix)
foreach(page tumblix.6 tumblix-setup.6)
  configure_file(${CMAKE_SOURCE_DIR}/doc/${page} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/NEWS DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(TUMBLIX_WINDOW)
  install(TARGETS tumblix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  foreach(size ${TUMBLIX_ICON_SIZES})
    install(FILES ${CMAKE_BINARY_DIR}/icons/${size}x${size}/tumblix.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(FILES ${CMAKE_SOURCE_DIR}/data/org.tumblix.tumblix.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  # The entry names the program by its full path, known only once the prefix is: the game may be
  # installed where no PATH looks. It is written in the build, in a folder of its own for each
  # place it goes to, and installed from there as any file is, so that the manifest lists it.
  install(CODE "
    set(bindir \"${CMAKE_INSTALL_BINDIR}\")
    if(NOT IS_ABSOLUTE \"\${bindir}\")
      set(bindir \"\${CMAKE_INSTALL_PREFIX}/\${bindir}\")
    endif()
    set(datadir \"${CMAKE_INSTALL_DATADIR}\")
    if(NOT IS_ABSOLUTE \"\${datadir}\")
      set(datadir \"\${CMAKE_INSTALL_PREFIX}/\${datadir}\")
    endif()
    string(MD5 place \"\$ENV{DESTDIR}\${datadir}\")
    set(entry \"${CMAKE_BINARY_DIR}/desktop/\${place}/tumblix.desktop\")
    include(\"${CMAKE_SOURCE_DIR}/cmake/desktopentry.cmake\")
    desktopentry(\"${CMAKE_SOURCE_DIR}/data/tumblix.desktop.in\" \"\${bindir}/tumblix\" \"\${entry}\")
    file(INSTALL DESTINATION \"\${datadir}/applications\" TYPE FILE FILES \"\${entry}\")
  ")
endif()

# `cmake --build BUILD --target uninstall` removes what the last installation from BUILD put in
# place, and the folders it made once they are empty.
add_custom_target(
  uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -DFOLDERS=${CMAKE_BINARY_DIR}/install_folders.txt -P ${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake
  VERBATIM)
