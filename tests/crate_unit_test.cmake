# The crate's translation unit (crate/build_probes.cc), compiled below C++17
# or without exceptions (with CXX, a GCC-like compiler), stops at one error
# that names what it needs.
#
#   cmake -DROOT=<source root> -DCXX=<compiler> -P tests/crate_unit_test.cmake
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
expect_one_error("without exceptions" "-std=c++17;-fno-exceptions"
  "needs C\\+\\+ exceptions: remove -fno-exceptions from CXXFLAGS \\(or HOST_CXXFLAGS\\)")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
