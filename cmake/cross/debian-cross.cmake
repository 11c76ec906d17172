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

find_program(bstree_cross_qemu_path ${bstree_cross_qemu} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${bstree_cross_qemu_path} -L /usr/${bstree_cross_triplet})
