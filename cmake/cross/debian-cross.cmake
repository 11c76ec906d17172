# What the toolchain files of this folder share: Debian's cross compiler for
# bstree_cross_triplet (crossbuild-essential-ARCH), with that architecture's libraries in
# /usr/TRIPLET, and its programs run by qemu-user (bstree_cross_qemu) with those
# libraries. CTest, and GoogleTest's listing of the tests, run every test program through
# CMAKE_CROSSCOMPILING_EMULATOR; the end-to-end tests start the program the same way.
#
# GoogleTest must be built for the architecture too (tools/cross-test builds it from
# Debian's googletest source); give its folder of CMake files as GTest_DIR.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${bstree_cross_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${bstree_cross_triplet}-g++)

# Headers, libraries and packages from the architecture's folder only; programs (the
# build's own tools) from this machine.
set(CMAKE_FIND_ROOT_PATH /usr/${bstree_cross_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L: the architecture's dynamic loader and libraries stand where the program looks for
# them. LD_LIBRARY_PATH (for the program only): those libraries, never others of the same
# architecture that this machine's /etc/ld.so.cache may list, such as libc6-i386's in
# /lib32, whose C library is of another build than the loader (pthread_create and fork
# then loop for ever).
find_program(bstree_cross_qemu_path ${bstree_cross_qemu} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${bstree_cross_qemu_path} -L /usr/${bstree_cross_triplet}
  -E LD_LIBRARY_PATH=/usr/${bstree_cross_triplet}/lib)
