# 32-bit ARM Linux, ARMv7 with hardware floating point (Debian's armhf:
# g++-arm-linux-gnueabihf), run under QEMU's user mode.
set(PROBE_CROSS_TRIPLE arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7)
set(PROBE_CROSS_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
