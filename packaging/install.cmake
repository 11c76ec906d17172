# Installation; included from the top CMakeLists.txt.
#
#   cmake --install build --prefix DIR   DIR/bin/bst and DIR/share/man/man1/bst.1
#
# The Debian package is built from these same rules by debhelper (debian/, `make package`).
#
# Everything here works with CMake 3.22.

include(GNUInstallDirs)

# Folders that the install creates are 0755 whatever the umask of the one who installs,
# so that a strict umask (077) cannot leave the program or its manual page unreadable by
# everyone else. The files' own modes are set by install() and never depend on it.
if(NOT DEFINED CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS)
  set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

install(TARGETS bst RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/bst.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The manual page must render without a single warning from groff, and name this version.
if(BUILD_TESTING)
  add_test(NAME manual_page COMMAND sh ${PROJECT_SOURCE_DIR}/tests/manual_page.sh
    ${PROJECT_SOURCE_DIR}/bst.1 ${PROJECT_VERSION})
  set_tests_properties(manual_page PROPERTIES SKIP_RETURN_CODE 77)
endif()
