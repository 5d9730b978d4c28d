# 64-bit Windows (g++-mingw-w64-x86-64-posix), run under Wine.
set(PROBE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PROBE_WINE_LOADER wine64 wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
