# Debian's i386: 32-bit, little-endian, signed char; long and pointers of 4 bytes.
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/cross/i386.cmake -DGTest_DIR=...
# Needs crossbuild-essential-i386 and qemu-user; tools/cross-test i386 does it all.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(bstree_cross_triplet i686-linux-gnu)
set(bstree_cross_qemu qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
