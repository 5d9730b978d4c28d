# 32-bit Windows (g++-mingw-w64-i686-posix), run under Wine's 32-bit loader
# (Debian's wine32 of the i386 architecture).
set(PROBE_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(PROBE_WINE_LOADER wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
