# Debian's arm64: 64-bit, little-endian, unsigned char, 4 KiB pages here but 64 KiB on some kernels.
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/cross/arm64.cmake -DGTest_DIR=...
# Needs crossbuild-essential-arm64 and qemu-user; tools/cross-test arm64 does it all.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(bstree_cross_triplet aarch64-linux-gnu)
set(bstree_cross_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
