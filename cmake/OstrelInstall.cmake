# What `cmake --install` adds beside the targets (installed where they are declared): the desktop file,
# the icon in the hicolor theme, the AppStream metainfo and the man page made from `ostrel4 --help`.
# The folders are those of GNUInstallDirs; the program finds its plug-ins and resources from its own
# location (src/core/system/installlayout.cpp).
set(OSTREL_APP_ID org.ostrel_software.ostrel4)
set(OSTREL_LINUX_DIR ${CMAKE_SOURCE_DIR}/src/resources/linux)

install(FILES ${OSTREL_LINUX_DIR}/${OSTREL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${OSTREL_LINUX_DIR}/${OSTREL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon's PNG images, taken out of the program's ICNS icon, one folder per size.
set(OSTREL_ICON_DIR ${CMAKE_BINARY_DIR}/share/icons/hicolor)
set(OSTREL_ICNS ${CMAKE_SOURCE_DIR}/src/resources/images/ostrel4.icns)
add_custom_command(OUTPUT ${OSTREL_ICON_DIR}/256x256/apps/${OSTREL_APP_ID}.png
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/icns_to_png.py ${OSTREL_ICNS} ${OSTREL_ICON_DIR} ${OSTREL_APP_ID}
    DEPENDS ${OSTREL_ICNS} ${CMAKE_SOURCE_DIR}/tools/icns_to_png.py
    COMMENT "Writing the hicolor icons"
    VERBATIM)

# The man page: the help text of the program just built, in a private home and without a display.
set(OSTREL_MAN_PAGE ${CMAKE_BINARY_DIR}/share/man/man1/ostrel4.1)
add_custom_command(OUTPUT ${OSTREL_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/share/man/man1 ${CMAKE_BINARY_DIR}/share/help-home
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen HOME=${CMAKE_BINARY_DIR}/share/help-home
            XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/share/help-home/.config
            ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:ostrel4> -DPYTHON=${Python3_EXECUTABLE}
            -DCONVERTER=${CMAKE_SOURCE_DIR}/tools/help_to_man.py -DVERSION=${PROJECT_VERSION} -DOUTPUT=${OSTREL_MAN_PAGE}
            -P ${CMAKE_SOURCE_DIR}/cmake/OstrelManPage.cmake
    DEPENDS ostrel4 ${CMAKE_SOURCE_DIR}/tools/help_to_man.py ${CMAKE_SOURCE_DIR}/cmake/OstrelManPage.cmake
    COMMENT "Writing the man page from ostrel4 --help"
    VERBATIM)
add_custom_target(ostrel_desktop_files ALL DEPENDS ${OSTREL_ICON_DIR}/256x256/apps/${OSTREL_APP_ID}.png ${OSTREL_MAN_PAGE})
add_dependencies(ostrel_app ostrel_desktop_files)

install(DIRECTORY ${OSTREL_ICON_DIR} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${OSTREL_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
