# Little-endian 64-bit POWER Linux (g++-powerpc64le-linux-gnu), run under
# QEMU's user mode.
set(PROBE_CROSS_TRIPLE powerpc64le-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(PROBE_CROSS_QEMU qemu-ppc64le-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
