# The platform PROBE_PLATFORM names, a row of cmake/platforms.txt: included
# before project(), it sets the row's toolchain file and PROBE_PLATFORM_TESTS,
# which of the tests the platform runs (its tests column). The preset
# `platform` passes PROBE_PLATFORM from the environment. A Linux row whose
# toolchain, a Debian cross triple, has no file of its own is built with the
# shared Linux part, told the triple and the QEMU program of the row's runner.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/platforms.txt probe_platform_rows REGEX "^[^#]")
set(probe_platform_names)
foreach(row IN LISTS probe_platform_rows)
  string(REGEX MATCH "^([^ ]+) +([^ ]+) +[^ ]+ +[^ ]+ +([^ ]+) +([^ ]+)" _ "${row}")
  list(APPEND probe_platform_names ${CMAKE_MATCH_1})
  if(CMAKE_MATCH_1 STREQUAL PROBE_PLATFORM)
    set(PROBE_PLATFORM_TESTS ${CMAKE_MATCH_3})
    if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${CMAKE_MATCH_2}.cmake)
      set(CMAKE_TOOLCHAIN_FILE ${CMAKE_CURRENT_LIST_DIR}/${CMAKE_MATCH_2}.cmake)
    elseif(NOT CMAKE_MATCH_2 STREQUAL "-")
      set(CMAKE_TOOLCHAIN_FILE ${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
      set(PROBE_CROSS_TRIPLE ${CMAKE_MATCH_2})
      string(REGEX MATCH "qemu-.*" PROBE_CROSS_QEMU "${CMAKE_MATCH_4}")
    endif()
  endif()
endforeach()
if(NOT DEFINED PROBE_PLATFORM_TESTS)
  list(JOIN probe_platform_names " " probe_platform_names)
  message(FATAL_ERROR "PROBE_PLATFORM=${PROBE_PLATFORM} is no platform of cmake/platforms.txt;"
    " one of: ${probe_platform_names}")
endif()
if(PROBE_PLATFORM_TESTS STREQUAL "none")
  set(PROBE_BUILD_TESTS OFF)
endif()
