# Cross-build for Linux arm64 with Debian's cross compiler, against its arm64 multiarch packages;
# the tests run under qemu-user.
set(VELMOR_TARGET_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VELMOR_DEBIAN_ARCHITECTURE arm64)
set(VELMOR_QEMU_USER qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
