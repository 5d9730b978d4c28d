# The Linux cross builds' toolchain, for PROBE_CROSS_TRIPLE (Debian's
# triple, whose g++-<triple> package brings the compilers and the target's C
# library under /usr/<triple>) and, for a processor this machine cannot run,
# PROBE_CROSS_QEMU (the qemu-user-static program that runs it): set by
# cmake/platform.cmake from the platform's row, or by a toolchain file of
# its own that includes this one.
set(CMAKE_SYSTEM_NAME Linux)
if(NOT CMAKE_SYSTEM_PROCESSOR)
  string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${PROBE_CROSS_TRIPLE})
endif()
# CMake's checks of the compilers read this file again in projects of their own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PROBE_CROSS_TRIPLE PROBE_CROSS_QEMU)

set(CMAKE_C_COMPILER ${PROBE_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${PROBE_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${PROBE_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(PROBE_CROSS_QEMU)
  # How CMake and CTest run a program built here, the test discovery
  # included. The programs are static (PROBE_STATIC); the test
  # programs link the C and C++ runtimes dynamically, and QEMU finds the
  # target's loader and libraries that the cross compilers brought under
  # /usr/<triple>. Nothing is registered with the kernel's binfmt_misc.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PROBE_CROSS_QEMU} -L /usr/${PROBE_CROSS_TRIPLE}
      CACHE STRING "Runs the target's programs on the build machine")
endif()
