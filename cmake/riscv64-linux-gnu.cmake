# 64-bit RISC-V Linux (g++-riscv64-linux-gnu), run under QEMU's user mode.
set(PROBE_CROSS_TRIPLE riscv64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(PROBE_CROSS_QEMU qemu-riscv64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
