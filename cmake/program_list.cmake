# The one list of the programs (programs/programs.txt), read: one line
# each, "folder program kind package", the words separated by spaces;
# lines starting with # are comments. The build and, through the script
# form below, scripts/workspace_packages.sh read it here.
#
#   probe_read_program_list(LIST WORKSPACE PREFIX)
#       Sets PREFIX_FOLDERS, PREFIX_PROGRAMS, PREFIX_KINDS and
#       PREFIX_PACKAGES to the columns, in the list's order. Stops configuring, naming the line,
#       when a line is not four such words (a folder of lower-case letters,
#       digits and _; a program of lower-case letters, digits and -; a kind,
#       probe or generator; a package of lower-case letters, digits, _ and
#       -), a folder, program or package is listed twice, or a package has
#       no Cargo.toml in WORKSPACE; or when the list names no program.
#       Configuring runs again when the list changes.
#
# Run as a script, it checks one list and prints its packages, their
# programs and kinds, "package program kind" a line:
#
#   cmake -DLIST=programs/programs.txt -DWORKSPACE=examples/workspace -P cmake/program_list.cmake

if(CMAKE_SCRIPT_MODE_FILE)
  # The policies the function is defined under, as in the project.
  cmake_minimum_required(VERSION 3.25)
endif()

function(probe_read_program_list list workspace prefix)
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  endif()
  file(STRINGS ${list} lines REGEX "^[^#]")
  set(folders "")
  set(programs "")
  set(kinds "")
  set(packages "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([a-z0-9_]+) +([a-z0-9-]+) +(probe|generator) +([a-z0-9_-]+)$")
      message(FATAL_ERROR "${list}: not \"folder program kind package\": ${line}")
    endif()
    set(folder ${CMAKE_MATCH_1})
    set(program ${CMAKE_MATCH_2})
    set(package ${CMAKE_MATCH_4})
    foreach(column IN ITEMS folder program package)
      if("${${column}}" IN_LIST ${column}s)
        message(FATAL_ERROR "${list}: ${column} ${${column}} is listed twice: ${line}")
      endif()
    endforeach()
    if(NOT EXISTS ${workspace}/${package}/Cargo.toml)
      message(FATAL_ERROR "${list}: ${program}'s package ${package} has no Cargo.toml in ${workspace}")
    endif()
    list(APPEND folders ${folder})
    list(APPEND programs ${program})
    list(APPEND kinds ${CMAKE_MATCH_3})
    list(APPEND packages ${package})
  endforeach()
  if(NOT programs)
    message(FATAL_ERROR "${list}: lists no program")
  endif()
  set(${prefix}_FOLDERS ${folders} PARENT_SCOPE)
  set(${prefix}_PROGRAMS ${programs} PARENT_SCOPE)
  set(${prefix}_KINDS ${kinds} PARENT_SCOPE)
  set(${prefix}_PACKAGES ${packages} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED LIST OR NOT DEFINED WORKSPACE)
    message(FATAL_ERROR "usage: cmake -DLIST=<list> -DWORKSPACE=<workspace> -P ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  probe_read_program_list(${LIST} ${WORKSPACE} checked)
  foreach(package program kind IN ZIP_LISTS checked_PACKAGES checked_PROGRAMS checked_KINDS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${package} ${program} ${kind}")
  endforeach()
endif()
