# IBM Z Linux (g++-s390x-linux-gnu), big-endian, run under QEMU's user mode.
set(PROBE_CROSS_TRIPLE s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(PROBE_CROSS_QEMU qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
