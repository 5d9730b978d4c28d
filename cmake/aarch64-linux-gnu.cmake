# Cross-builds for 64-bit ARM Linux with Debian's cross compilers
# (g++-aarch64-linux-gnu) and runs what was built, tests included, under
# QEMU's user mode (qemu-user-static).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(PROBE_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${PROBE_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${PROBE_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${PROBE_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# How CMake and CTest run a program built here, the test discovery included.
# The seven programs are static (PROBE_STATIC); the test programs link the
# C and C++ runtimes dynamically, and QEMU finds the ARM loader and libraries
# that the cross compilers brought under /usr/aarch64-linux-gnu.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /usr/${PROBE_CROSS_TRIPLE}
    CACHE STRING "Runs the ARM programs on the build machine")
