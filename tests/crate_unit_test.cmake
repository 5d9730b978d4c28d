# The crate's translation unit (crate/build_probes.cc), compiled below C++17
# (with CXX, a GCC-like compiler), stops at one error that names what it
# needs; without exceptions and run-time type information it compiles.
#
#   cmake -DROOT=<source root> -DCXX=<compiler> -DSOURCES_DIR=<folder of its source list>
#         -P tests/crate_unit_test.cmake
cmake_minimum_required(VERSION 3.25)

set(unit ${ROOT}/crate/build_probes.cc)
set(failures 0)

# Compiled with FLAGS, the unit stops at one error matching EXPECTED.
function(expect_one_error name flags expected)
  execute_process(COMMAND ${CXX} ${flags} -fsyntax-only -I${ROOT} ${unit}
    RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
  string(REGEX MATCHALL "error:" errors "${said}")
  list(LENGTH errors error_count)
  if(NOT status EQUAL 0 AND error_count EQUAL 1 AND said MATCHES "${expected}")
    message(STATUS "ok: ${name}: one error naming the requirement")
  else()
    message(STATUS "FAILED: ${name}: status ${status}, ${error_count} errors:\n${said}")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  endif()
endfunction()

expect_one_error("below C++17" "-std=c++14"
  "needs a C\\+\\+17 compiler: GCC 8\\+, Clang 7\\+ or MSVC 2017 15\\.7\\+; choose one with HOST_CXX")
execute_process(COMMAND ${CXX} -std=c++17 -fno-exceptions -fno-rtti -DBUILD_PROBES_VERSION=0_1_0
    -fsyntax-only -I${ROOT} -I${SOURCES_DIR} ${unit}
  RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(status EQUAL 0)
  message(STATUS "ok: without exceptions and run-time type information: compiles")
else()
  message(STATUS "FAILED: without exceptions and run-time type information: status ${status}:\n${said}")
  math(EXPR failures "${failures} + 1")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
