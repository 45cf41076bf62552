# What `cmake --install` (and `make install`, `make deb`) puts under the prefix.
#
# The programs look for their parts beside their own executable (the real
# file, as the kernel names it in /proc/self/exe): the other executables they
# hand roles to, the modules they load (libtrovelander-web.so,
# libtrovelander-media.so), "Lexers", "Lang", "Plugins". A build folder has
# them side by side; an installation keeps that folder as the program folder
# <prefix>/lib/trovelander and links to it from the usual places:
#   bin/trovelander                  -> ../lib/trovelander/trovelander
#   lib/trovelander/                    the four executables and the two modules
#   lib/trovelander/Lexers           -> ../../share/trovelander/Lexers
#   share/trovelander/Lexers/           the code view's lexer and style files
#   share/applications/trovelander.desktop
#   share/icons/hicolor/{scalable,NxN}/apps/trovelander.{svg,png}
#   share/polkit-1/actions/org.trovelander.operation.policy (its exec.path the
#                                    program's real file, which is what pkexec gets)
# Nothing names the prefix at build time: a prefix given to `cmake --install
# --prefix` and DESTDIR both work.
include(GNUInstallDirs)

set(TROVE_INSTALL_PKGLIBDIR "lib/trovelander" CACHE STRING
    "Program folder below the prefix: the executables and the modules they load")
set(TROVE_INSTALL_PKGDATADIR "${CMAKE_INSTALL_DATADIR}/trovelander")
foreach(dir TROVE_INSTALL_PKGLIBDIR CMAKE_INSTALL_BINDIR CMAKE_INSTALL_DATADIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} must be relative to the prefix: the links between the installed folders are")
  endif()
endforeach()

install(TARGETS trovelander trovelander-viewer trovelander-dupfinder trovelander-hash
        RUNTIME DESTINATION ${TROVE_INSTALL_PKGLIBDIR})
install(TARGETS trove_web LIBRARY DESTINATION ${TROVE_INSTALL_PKGLIBDIR})
if(TARGET trove_media_engines)
  install(TARGETS trove_media_engines LIBRARY DESTINATION ${TROVE_INSTALL_PKGLIBDIR})
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/Lexers/ DESTINATION ${TROVE_INSTALL_PKGDATADIR}/Lexers)
install(FILES ${PROJECT_SOURCE_DIR}/resources/trovelander.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The icon: the SVG for the scalable folder, and pictures of it drawn at
# build time for the fixed sizes.
add_executable(trove_render_icon ${PROJECT_SOURCE_DIR}/cmake/RenderIcon.cpp)
target_link_libraries(trove_render_icon PRIVATE Qt6::Gui Qt6::Svg)
set(trove_icon_svg ${PROJECT_SOURCE_DIR}/resources/icons/trovelander.svg)
set(trove_icon_pngs)
foreach(size 16 22 24 32 48 64 128 256)
  set(png ${PROJECT_BINARY_DIR}/icons/hicolor/${size}x${size}/apps/trovelander.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/hicolor/${size}x${size}/apps
    COMMAND trove_render_icon ${trove_icon_svg} ${size} ${png}
    DEPENDS trove_render_icon ${trove_icon_svg}
    COMMENT "The program's icon at ${size} pixels" VERBATIM)
  list(APPEND trove_icon_pngs ${png})
endforeach()
add_custom_target(trove_icons ALL DEPENDS ${trove_icon_pngs})
# Whatever builds the program has what its installation needs.
add_dependencies(trovelander trove_icons)
install(DIRECTORY ${PROJECT_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${trove_icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The links, relative so that they hold under DESTDIR and in a package, and
# the polkit action naming the program file of this prefix.
file(RELATIVE_PATH trove_bin_to_program /p/${CMAKE_INSTALL_BINDIR} /p/${TROVE_INSTALL_PKGLIBDIR}/trovelander)
file(RELATIVE_PATH trove_program_to_lexers /p/${TROVE_INSTALL_PKGLIBDIR} /p/${TROVE_INSTALL_PKGDATADIR}/Lexers)
install(CODE "
  set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(MAKE_DIRECTORY \"\${root}/${CMAKE_INSTALL_BINDIR}\")
  file(CREATE_LINK \"${trove_bin_to_program}\" \"\${root}/${CMAKE_INSTALL_BINDIR}/trovelander\" SYMBOLIC)
  file(CREATE_LINK \"${trove_program_to_lexers}\" \"\${root}/${TROVE_INSTALL_PKGLIBDIR}/Lexers\" SYMBOLIC)
  message(STATUS \"Installing: \${root}/${CMAKE_INSTALL_BINDIR}/trovelander -> ${trove_bin_to_program}\")
  set(TROVE_PROGRAM_PATH \"\${CMAKE_INSTALL_PREFIX}/${TROVE_INSTALL_PKGLIBDIR}/trovelander\")
  configure_file(\"${PROJECT_SOURCE_DIR}/resources/org.trovelander.operation.policy\"
                 \"\${root}/${CMAKE_INSTALL_DATADIR}/polkit-1/actions/org.trovelander.operation.policy\" @ONLY)
  message(STATUS \"Installing: \${root}/${CMAKE_INSTALL_DATADIR}/polkit-1/actions/org.trovelander.operation.policy\")
")

# `make deb`: a Debian package of a Release build with the prefix /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trovelander)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-pane file manager")
# One string (set() with several would make a list, its parts joined by
# ";"), in lines short enough for a package description.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Trovelander is a two-pane desktop file manager: folder tabs, a breadcrumb\n"
       "bar, its own copy engine, archives and FTP servers browsed like folders, a\n"
       "viewer for text, pictures, PDF and media, compare tools, a hash tool and a\n"
       "duplicate finder.")
set(TROVE_PACKAGE_MAINTAINER "Trovelander maintainers <maintainers@trovelander.invalid>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TROVE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Symbol tables are of no use to a user; the dynamic symbols stay.
set(CPACK_STRIP_FILES ON)
# The libraries the executables and modules link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the programs start or load by name at run time: the 7-Zip library
# (archives), ExifTool (the viewer's Info pane), libvlc's plugins (the
# player). Recommended: pkexec (Elevate), GStreamer's plugins (the player's
# second back-end), Qt's extra picture formats and the icon theme.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "p7zip-full, libimage-exiftool-perl, vlc-plugin-base")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "pkexec, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, qt6-image-formats-plugins, adwaita-icon-theme")
include(CPack)
