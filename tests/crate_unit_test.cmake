# The crate's translation unit (crate/build_probes.cc):
# - the check of its list of sources (cmake/crate_unit.cmake), run on the
#   committed unit and on copies with one fault each, passes the first and
#   names the fault of each other;
# - compiled below C++17, or without exceptions (with CXX, a GCC-like
#   compiler), it stops at one error that names what it needs.
#
#   cmake -DROOT=<source root> -DWORK=<scratch folder> -DCXX=<compiler> -P tests/crate_unit_test.cmake
cmake_minimum_required(VERSION 3.25)

set(unit ${ROOT}/crate/build_probes.cc)
file(READ ${unit} committed)
set(failures 0)

# Runs the check on TEXT as a unit; it must fail naming EXPECTED, or pass
# when EXPECTED is empty.
function(expect_check name text expected)
  set(copy ${WORK}/${name}.cc)
  file(WRITE ${copy} "${text}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DUNIT=${copy} -DROOT=${ROOT} -P ${ROOT}/cmake/crate_unit.cmake
    RESULT_VARIABLE status ERROR_VARIABLE said)
  # The message is wrapped at spaces: compare it as one line of words.
  string(REGEX REPLACE "[ \n]+" " " said "${said}")
  if(expected STREQUAL "" AND status EQUAL 0)
    message(STATUS "ok: ${name}: passes")
  elseif(NOT expected STREQUAL "" AND NOT status EQUAL 0 AND said MATCHES "${expected}")
    message(STATUS "ok: ${name}: ${expected}")
  else()
    message(STATUS "FAILED: ${name}: status ${status}, expected [${expected}], said: ${said}")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  endif()
endfunction()

# Sets OUT to the committed unit with OLD replaced by NEW; OLD must be there.
function(changed_unit old new out)
  string(FIND "${committed}" "${old}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the unit no longer holds: ${old}")
  endif()
  string(REPLACE "${old}" "${new}" text "${committed}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(utf8 "#include \"../probe/utf8.cc\"\n")
set(pipe "#include \"../probe/pipe_posix.cc\"\n")

expect_check(as_committed "${committed}" "")
changed_unit("#include \"../probe/directive.cc\"\n" "" text)
expect_check(source_missing "${text}" "does not include probe/directive.cc")
changed_unit("${utf8}" "${utf8}${utf8}" text)
expect_check(source_twice "${text}" "includes probe/utf8.cc more than once")
# Moved from the POSIX side to the top of the Windows one.
changed_unit("${pipe}" "" text)
string(REPLACE "#ifdef _WIN32\n" "#ifdef _WIN32\n${pipe}" text "${text}")
expect_check(posix_file_on_the_windows_side "${text}"
  "includes probe/pipe_posix.cc on the windows side, not the posix one")
changed_unit("${utf8}" "${utf8}#include \"../probe/utf8_test.cc\"\n" text)
expect_check(test_file "${text}" "includes probe/utf8_test.cc, which is not a library source")
changed_unit("${utf8}" "${utf8}#include \"probe/utf8.h\"\n" text)
expect_check(header "${text}" "includes what is not \"../<source>\": #include \"probe/utf8.h\"")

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
