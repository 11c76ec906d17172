# Removes the files that `cmake --install BUILD --prefix PREFIX` puts below $DESTDIR, by
# installing once more into a folder of its own and taking that list. Folders are left,
# as they may hold other programs' files.
#
#   cmake -D BUILD=build -D PREFIX=/usr/local -P packaging/uninstall.cmake

if(NOT BUILD OR NOT PREFIX)
  message(FATAL_ERROR "usage: cmake -D BUILD=dir -D PREFIX=dir -P uninstall.cmake")
endif()
# A relative prefix is taken from the current folder, as cmake --install takes it.
get_filename_component(prefix "${PREFIX}" ABSOLUTE)
get_filename_component(stage "${BUILD}/uninstall-list" ABSOLUTE)

file(REMOVE_RECURSE "${stage}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${stage}"
    ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}"
  OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list the installed files: cmake --install failed")
endif()

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${stage}" "${stage}/*")
foreach(file IN LISTS installed)
  set(path "$ENV{DESTDIR}/${file}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing: ${path}")
    file(REMOVE "${path}")
  endif()
endforeach()
file(REMOVE_RECURSE "${stage}")
