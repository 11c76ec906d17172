# Installation; included from the top CMakeLists.txt.
#
#   cmake --install build --prefix DIR   DIR/bin/bstree and DIR/share/man/man1/bstree.1
#
# The Debian package is built from these same rules by debhelper (debian/, `make package`).
#
# Everything here works with CMake 3.22.

include(GNUInstallDirs)

# Folders that the install creates are 0755 whatever the umask of the one who installs,
# so that a strict umask (077) cannot leave the program or its manual page out of other
# users' reach. CMake creates them with CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS less
# the umask's bits, so the folders that do not exist yet are noted before the files are
# installed and given those permissions after. The files' own modes never depend on the
# umask.
if(NOT DEFINED CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS)
  set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
set(bstree_install_folders ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}/man1)
install(CODE "set(bstree_install_folders \"${bstree_install_folders}\")")
install(CODE [[
  set(bstree_new_folders "")
  foreach(folder IN LISTS bstree_install_folders)
    if(IS_ABSOLUTE "${folder}")
      set(path "$ENV{DESTDIR}${folder}")
    else()
      set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${folder}")
    endif()
    while(NOT path STREQUAL "" AND NOT EXISTS "${path}")
      list(APPEND bstree_new_folders "${path}")
      get_filename_component(parent "${path}" DIRECTORY)
      if(parent STREQUAL path)
        break()
      endif()
      set(path "${parent}")
    endwhile()
  endforeach()
]])

install(TARGETS bstree RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/bstree.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(CODE [[
  if(bstree_new_folders)
    list(REMOVE_DUPLICATES bstree_new_folders)
    file(CHMOD ${bstree_new_folders}
      DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
  endif()
]])

# The manual page must render without a single warning from groff, and name this version.
if(BUILD_TESTING)
  add_test(NAME manual_page COMMAND sh ${PROJECT_SOURCE_DIR}/tests/manual_page.sh
    ${PROJECT_SOURCE_DIR}/bstree.1 ${PROJECT_VERSION})
  set_tests_properties(manual_page PROPERTIES SKIP_RETURN_CODE 77)
endif()
