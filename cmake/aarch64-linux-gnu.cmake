# 64-bit ARM Linux (g++-aarch64-linux-gnu), run under QEMU's user mode
# (qemu-user-static). char is unsigned here.
set(PROBE_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(PROBE_CROSS_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
