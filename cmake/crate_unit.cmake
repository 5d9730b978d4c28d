# The crate's one translation unit (crate/build_probes.cc) against the
# library's sources: what the crate compiles must be what CMake builds.
#
#   probe_check_crate_unit(UNIT ROOT)
#       Stops configuring, naming each fault, unless UNIT includes every
#       library source below ROOT exactly once, as "../<path from ROOT>":
#       each .cc file of probe/ and of programs/<program>/ but the
#       *_test.cc files; a *_win32.cc file between `#ifdef _WIN32` and
#       `#else`, a *_posix.cc file between `#else` and `#endif`, the others
#       outside that split; and nothing else. Configuring runs again when a
#       source is added or removed, or the unit changes.
#
# Run as a script, it checks one unit:
#
#   cmake -DUNIT=crate/build_probes.cc -DROOT=. -P cmake/crate_unit.cmake

if(CMAKE_SCRIPT_MODE_FILE)
  # The policies the function is defined under, as in the project.
  cmake_minimum_required(VERSION 3.25)
endif()

function(probe_check_crate_unit unit root)
  get_filename_component(root ${root} ABSOLUTE)
  set(patterns ${root}/probe/*.cc ${root}/programs/*/*.cc)
  if(CMAKE_SCRIPT_MODE_FILE)
    file(GLOB sources RELATIVE ${root} ${patterns})
  else()
    file(GLOB sources RELATIVE ${root} CONFIGURE_DEPENDS ${patterns})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${unit})
  endif()
  list(FILTER sources EXCLUDE REGEX "_test\\.cc$")

  file(STRINGS ${unit} lines)
  # Where the lines stand: outside the platform split, or on one side of it.
  set(side shared)
  set(included "")
  set(faults "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^#ifdef _WIN32$")
      set(side windows)
    elseif(line MATCHES "^#else$" AND side STREQUAL "windows")
      set(side posix)
    elseif(line MATCHES "^#endif$")
      set(side shared)
    elseif(line MATCHES "^#include \"\\.\\./([^\"]+)\"$")
      set(source ${CMAKE_MATCH_1})
      if(source MATCHES "_win32\\.cc$")
        set(wanted windows)
      elseif(source MATCHES "_posix\\.cc$")
        set(wanted posix)
      else()
        set(wanted shared)
      endif()
      if(NOT source IN_LIST sources)
        string(APPEND faults "\n  includes ${source}, which is not a library source")
      elseif(source IN_LIST included)
        string(APPEND faults "\n  includes ${source} more than once")
      elseif(NOT side STREQUAL wanted)
        string(APPEND faults "\n  includes ${source} on the ${side} side, not the ${wanted} one")
      endif()
      list(APPEND included ${source})
    elseif(line MATCHES "^[ \t]*#[ \t]*include")
      string(APPEND faults "\n  includes what is not \"../<source>\": ${line}")
    endif()
  endforeach()
  foreach(source IN LISTS sources)
    if(NOT source IN_LIST included)
      string(APPEND faults "\n  does not include ${source}")
    endif()
  endforeach()
  if(faults)
    message(FATAL_ERROR "${unit}, the crate's one translation unit, must include every library "
      "source exactly once, the platform's files on their side of `#ifdef _WIN32`:${faults}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED UNIT OR NOT DEFINED ROOT)
    message(FATAL_ERROR "usage: cmake -DUNIT=<unit> -DROOT=<source root> -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  probe_check_crate_unit(${UNIT} ${ROOT})
endif()
