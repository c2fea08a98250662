# What the Debian cross toolchain files share: the compiler of VELMOR_TARGET_TRIPLET, the libraries
# and headers of the foreign architecture's multiarch packages (/usr/lib/TRIPLET,
# /usr/include/TRIPLET), the package's architecture and the emulator that runs the test programs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${VELMOR_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VELMOR_TARGET_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${VELMOR_TARGET_TRIPLET})
# The foreign packages install under / in their multiarch folders; the cross compiler's own
# libraries and headers are under /usr/TRIPLET.
set(CMAKE_FIND_ROOT_PATH / /usr/${VELMOR_TARGET_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The Debian package is of the target's architecture, not the build machine's.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VELMOR_DEBIAN_ARCHITECTURE})
# Without -L: the programs find the foreign architecture's loader and libraries where multiarch
# puts them, and a program the tests start by its path runs through binfmt_misc with the same
# emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMOR_QEMU_USER})
