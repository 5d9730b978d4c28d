# 32-bit x86 Linux (g++-i686-linux-gnu).
set(PROBE_CROSS_TRIPLE i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)

# A dynamically linked program, a test program for instance, loads the
# cross compilers' C and C++ libraries from /usr/i686-linux-gnu: it runs
# with no 32-bit library of the build machine installed (Debian's
# libc6:i386), natively or under QEMU alike. A static program, as the programs
# are, has no loader and no library path: its bytes do not change.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-Wl,--dynamic-linker=/usr/${PROBE_CROSS_TRIPLE}/lib/ld-linux.so.2 -Wl,-rpath,/usr/${PROBE_CROSS_TRIPLE}/lib")

# An x86_64 kernel built with 32-bit support runs these programs itself; one
# without it (some virtual machines turn it off) needs QEMU's user mode. The
# cross C library's loader, a 32-bit program, tells which.
if(NOT DEFINED CACHE{CMAKE_CROSSCOMPILING_EMULATOR})
  execute_process(COMMAND /usr/${PROBE_CROSS_TRIPLE}/lib/ld-linux.so.2 --version
                  RESULT_VARIABLE runs_natively OUTPUT_QUIET ERROR_QUIET)
  if(NOT runs_natively EQUAL 0)
    set(PROBE_CROSS_QEMU qemu-i386-static)
  endif()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
