# The end-to-end tests of an example build of the packages by another build
# system (tests/meson, tests/gn), each a step of one test script run as
#   bash SCRIPT STEP BIN_DIR EXAMPLES WORK_DIR
# with the tool as TOOL_VARIABLE and RUSTC in its environment.
#
#   probe_example_tests(PREFIX LABEL TOOL INSTALL TOOL_VARIABLE SCRIPT STEP...)
#
# TOOL is a program name or an absolute path; INSTALL the command that
# installs it, which a skipped test names. Labelled LABEL. PREFIX_build builds the example once for PREFIX_flags and
# PREFIX_pellam; each STEP works on its own copies; PREFIX_cross builds for
# x86_64-pc-windows-gnu with Debian's rustc, its standard library for that
# target and MinGW-w64. Where one of them is missing, or TOOL, ninja or rustc,
# the tests are skipped and say what to install. With a STEP unchanged,
# PREFIX_unchanged_newest_ninja runs the step unchanged-quoted with the newest
# ninja from PyPI, which .ci/run installs into a virtual environment in
# /opt/ninja-newest (skipped and saying so where it is not there).
function(probe_example_tests prefix label tool install tool_variable script)
  if(CMAKE_CROSSCOMPILING OR WIN32)
    probe_skipped_test(${prefix}
      "cross build: ${label} runs the probes on the build machine and would run these programs natively")
    return()
  endif()
  if(PROBE_SANITIZE)
    probe_skipped_test(${prefix} "sanitized build: the default build runs these tests on the same programs")
    return()
  endif()
  find_program(PROBE_TOOL_${prefix} ${tool})
  find_program(PROBE_NINJA ninja)
  find_program(PROBE_RUSTC rustc)
  if(NOT PROBE_TOOL_${prefix} OR NOT PROBE_NINJA OR NOT PROBE_RUSTC)
    probe_skipped_test(${prefix}
      "${tool}, ninja or rustc not found; install them with: ${install}; apt-get install ninja-build rustc")
    return()
  endif()
  find_program(PROBE_MINGW_GCC x86_64-w64-mingw32-gcc)
  set(steps build flags pellam ${ARGN} cross)
  if(NOT EXISTS /usr/bin/rustc OR NOT EXISTS /usr/lib/rustlib/x86_64-pc-windows-gnu OR NOT PROBE_MINGW_GCC)
    probe_skipped_test(${prefix}_cross "no /usr/bin/rustc with the x86_64-pc-windows-gnu library, or no \
MinGW-w64; install them with: apt-get install rustc libstd-rust-dev-windows g++-mingw-w64-x86-64-posix")
    list(REMOVE_ITEM steps cross)
  endif()

  set(args ${PROJECT_BINARY_DIR}/bin ${PROJECT_SOURCE_DIR}/examples ${CMAKE_CURRENT_BINARY_DIR}/${prefix})
  foreach(step IN LISTS steps)
    add_test(NAME ${prefix}_${step} COMMAND bash ${script} ${step} ${args})
    set_tests_properties(${prefix}_${step} PROPERTIES TIMEOUT 900 LABELS ${label}
      ENVIRONMENT "${tool_variable}=${PROBE_TOOL_${prefix}};RUSTC=${PROBE_RUSTC}")
    if(step STREQUAL "build")
      set_tests_properties(${prefix}_${step} PROPERTIES FIXTURES_SETUP ${prefix})
    elseif(step MATCHES "^(flags|pellam)$")
      set_tests_properties(${prefix}_${step} PROPERTIES FIXTURES_REQUIRED ${prefix})
    endif()
  endforeach()
  if("unchanged" IN_LIST steps)
    set(newest_ninja /opt/ninja-newest/bin/ninja)
    if(NOT EXISTS ${newest_ninja})
      probe_skipped_test(${prefix}_unchanged_newest_ninja "no ${newest_ninja}; install the newest ninja with: \
/usr/bin/python3 -m venv /opt/ninja-newest && /opt/ninja-newest/bin/pip install ninja (Debian: python3-venv)")
    else()
      add_test(NAME ${prefix}_unchanged_newest_ninja COMMAND bash ${script} unchanged-quoted ${args})
      set_tests_properties(${prefix}_unchanged_newest_ninja PROPERTIES TIMEOUT 900 LABELS ${label}
        ENVIRONMENT "${tool_variable}=${PROBE_TOOL_${prefix}};RUSTC=${PROBE_RUSTC};NINJA=${newest_ninja}")
    endif()
  endif()
endfunction()
