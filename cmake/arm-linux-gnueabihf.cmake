# Cross-build for Linux armhf (32-bit ARM, hard float) with Debian's cross compiler, against its
# armhf multiarch packages; the tests run under qemu-user.
set(VELMOR_TARGET_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(VELMOR_DEBIAN_ARCHITECTURE armhf)
set(VELMOR_QEMU_USER qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
