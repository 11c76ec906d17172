# Installation and the Debian package; included from the top CMakeLists.txt.
#
#   cmake --install build --prefix DIR   DIR/bin/bst and DIR/share/man/man1/bst.1
#   cd build && cpack -G DEB             build/bst_<version>_<arch>.deb
#
# Three install components:
#   Runtime  the program;
#   Manual   the manual page as written, for a plain install;
#   Debian   only in the package (EXCLUDE_FROM_ALL): the manual page gzipped, the
#            copyright file and the changelog, where Debian's policy puts them.
# The package is built from Runtime and Debian.
#
# Everything here works with CMake 3.22.

include(GNUInstallDirs)

install(TARGETS bst RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/bst.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT Manual)

# The Debian files are compressed at build time, with gzip -9n as Debian expects: the
# strongest compression, and no name or time stamp, so that the bytes depend on the
# text alone. gzip replaces each copy with its .gz.
# Only the package needs gzip: without it the program still builds, and make package says
# what is missing.
find_program(BST_GZIP gzip)
set(bst_debian_dir ${PROJECT_BINARY_DIR}/debian-files)
if(BST_GZIP)
  add_custom_command(
    OUTPUT ${bst_debian_dir}/bst.1.gz ${bst_debian_dir}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bst_debian_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/bst.1
      ${PROJECT_SOURCE_DIR}/packaging/changelog ${bst_debian_dir}
    COMMAND ${BST_GZIP} -9nf ${bst_debian_dir}/bst.1 ${bst_debian_dir}/changelog
    DEPENDS ${PROJECT_SOURCE_DIR}/bst.1 ${PROJECT_SOURCE_DIR}/packaging/changelog
    COMMENT "Compressing the manual page and the changelog for the Debian package"
    VERBATIM)
  add_custom_target(bst_debian_files ALL
    DEPENDS ${bst_debian_dir}/bst.1.gz ${bst_debian_dir}/changelog.gz)
else()
  add_custom_target(bst_debian_files
    COMMAND ${CMAKE_COMMAND} -E echo "the Debian package needs gzip (Debian package gzip)"
    COMMAND ${CMAKE_COMMAND} -E false)
endif()

install(FILES ${bst_debian_dir}/bst.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT Debian EXCLUDE_FROM_ALL)
# The version has no Debian revision, so the package is a native one, and its
# changelog is changelog.gz.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${bst_debian_dir}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Debian EXCLUDE_FROM_ALL)

# The manual page must render without a single warning from groff.
if(BUILD_TESTING)
  add_test(NAME manual_page
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/manual_page.sh ${PROJECT_SOURCE_DIR}/bst.1)
  set_tests_properties(manual_page PROPERTIES SKIP_RETURN_CODE 77)
endif()

# ---- The Debian package --------------------------------------------------------------

set(BST_PACKAGE_MAINTAINER "bst authors <bst@example.org>" CACHE STRING
  "Maintainer field of the Debian package: a name and an e-mail address")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bst)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the bst authors")
set(CPACK_PACKAGE_CONTACT "${BST_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# One package from the listed components; any other install rules stay out of it.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Runtime Debian)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # bst_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BST_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends, from dpkg-shlibdeps (dpkg-dev)
# The summary above is the first line of the Description field; this is the rest. Lines
# stay within 80 columns; an empty one starts a new paragraph.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
bst reads whole numbers typed at a prompt or sent through a pipe. A number
of zero or more is inserted into an unbalanced binary search tree, and the
whole tree is printed, as an ascending listing and as a sideways diagram
that shows its shape. A negative number asks for the smallest value held.

It is meant for people learning or teaching data structures.")

include(CPack)
