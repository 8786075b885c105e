# Where an install puts the program and what a desktop needs to offer it, and
# the Debian package made from the same rules (cpack -G DEB). The program keeps
# its table beside its executable, so the executable goes into a folder of its
# own under lib/, and the command on the path is a launcher that runs the
# user's own copy of it (packaging/nameform.sh says how).
include(GNUInstallDirs)

set(NAMEFORM_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)

install(TARGETS nameform RUNTIME DESTINATION lib/nameform)
install(PROGRAMS ${NAMEFORM_PACKAGING}/nameform.sh DESTINATION ${CMAKE_INSTALL_BINDIR}
  RENAME nameform)
install(FILES ${NAMEFORM_PACKAGING}/${NAMEFORM_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${NAMEFORM_PACKAGING}/${NAMEFORM_APP_ID}.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${NAMEFORM_PACKAGING}/${NAMEFORM_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Manual pages are installed compressed, as Debian's tools expect.
set(NAMEFORM_MANPAGE ${CMAKE_BINARY_DIR}/nameform.1.gz)
add_custom_command(OUTPUT ${NAMEFORM_MANPAGE}
  COMMAND gzip -9nc ${NAMEFORM_PACKAGING}/nameform.1 > ${NAMEFORM_MANPAGE}
  DEPENDS ${NAMEFORM_PACKAGING}/nameform.1 VERBATIM)
add_custom_target(nameform_manpage DEPENDS ${NAMEFORM_MANPAGE})
add_dependencies(nameform nameform_manpage)
install(FILES ${NAMEFORM_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME nameform)
set(CPACK_PACKAGE_VENDOR "nameform developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep a table of last and first names")
set(CPACK_PACKAGE_DESCRIPTION "A small desktop program that keeps a table of names, \
each record an automatic number, a last name and a first name, shown one at a time \
in a form or a page at a time in a sortable list.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "nameform developers <maintainers@nameform.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# The libraries the program links come from dpkg-shlibdeps where it exists; Qt's
# window-system and SVG plugins are loaded at run time, so no tool sees them.
find_program(NAMEFORM_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NAMEFORM_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6widgets6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6core6 (>= 6.4), libcsv3, qt6-qpa-plugins, libqt6svg6")
endif()
include(CPack)
