# The crate's translation unit (crate/build_probes.cc), compiled below C++17
# (with CXX, a GCC-like compiler), stops at one error that names the
# compilers it needs and how to choose one.
#
#   cmake -DROOT=<source root> -DCXX=<compiler> -P tests/crate_unit_test.cmake
cmake_minimum_required(VERSION 3.25)

set(unit ${ROOT}/crate/build_probes.cc)
set(failures 0)

execute_process(COMMAND ${CXX} -std=c++14 -fsyntax-only -I${ROOT} ${unit}
  RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
string(REGEX MATCHALL "error:" errors "${said}")
list(LENGTH errors error_count)
if(NOT status EQUAL 0 AND error_count EQUAL 1
   AND said MATCHES "needs a C\\+\\+17 compiler: GCC 8\\+, Clang 7\\+ or MSVC 2017 15\\.7\\+; choose one with HOST_CXX")
  message(STATUS "ok: below C++17: one error naming the requirement")
else()
  message(STATUS "FAILED: below C++17: status ${status}, ${error_count} errors:\n${said}")
  math(EXPR failures "${failures} + 1")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
