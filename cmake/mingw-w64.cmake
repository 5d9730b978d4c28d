# Shared by the toolchain files of the Windows cross builds, which set
# PROBE_MINGW_TRIPLE (the MinGW-w64 triple of Debian's
# g++-mingw-w64-<arch>-posix) and CMAKE_SYSTEM_PROCESSOR before including
# this file. What was built, tests included, runs under Wine.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${PROBE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PROBE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PROBE_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PROBE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every executable, tests included, carries its C and C++ runtime and the
# thread library: nothing has to be found in a DLL search path under Wine or
# on the machine a program is copied to.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# How CMake and CTest run a program built here, the test discovery included:
# Wine's loader for the programs' word size, PROBE_WINE_LOADER (Debian keeps
# both in /usr/lib/wine). Debian's wine command prefers the 32-bit loader
# whenever wine32 is installed, which a kernel without 32-bit support cannot
# start, so the 64-bit programs go to the 64-bit loader by name.
find_program(PROBE_WINE NAMES ${PROBE_WINE_LOADER} HINTS /usr/lib/wine
             DOC "Wine's loader for the programs of this build")
if(NOT PROBE_WINE)
  set(PROBE_WINE wine)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROBE_WINE} CACHE STRING "Runs the Windows programs on the build machine")
