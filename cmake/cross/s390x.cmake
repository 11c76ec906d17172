# Debian's s390x: 64-bit, big-endian, unsigned char.
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/cross/s390x.cmake -DGTest_DIR=...
# Needs crossbuild-essential-s390x and qemu-user; tools/cross-test s390x does it all.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(bstree_cross_triplet s390x-linux-gnu)
set(bstree_cross_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
