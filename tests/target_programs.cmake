# How the tests run a program built for another platform on this machine,
# the one way there is: the toolchain file's CMAKE_CROSSCOMPILING_EMULATOR
# (cmake/linux-cross.cmake: QEMU's user mode, or nothing where this machine
# runs the programs itself; cmake/mingw-w64.cmake: Wine's loader).
#
# - CTest runs each test program, and lists its tests, through the emulator;
#   for Wine through run_under_wine.sh, which keeps the build's own Wine
#   prefix (PROBE_WINE_PREFIX) and its server, and starts again a program
#   Wine failed to start.
# - The black-box test runner starts each program under test through the
#   same emulator, compiled into it (PROBE_PROGRAM_EMULATOR), so that it
#   controls that start as it would a native one. Under Wine the runner is
#   a Windows program itself and starts them as Windows does, and starts
#   again, as run_under_wine.sh does, a program Wine failed to start, or
#   whose fake compiler (named by RUSTC) Wine may have failed to start.
# - The fake compilers those programs start are the build machine's own
#   programs under QEMU, which runs an emulated program's native children
#   natively (tests/build_machine); under Wine they are Windows programs.
#
# Sets PROBE_PROGRAM_EMULATOR_WORDS (the runner's initializer list of C
# strings, empty for none) and defines the fake_compiler target; included by
# tests/CMakeLists.txt before its first test program.

# Listing a test program's tests runs it through the emulator: do it when
# the tests run rather than in the middle of the build.
if(CMAKE_CROSSCOMPILING OR WIN32)
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()

set(PROBE_PROGRAM_EMULATOR_WORDS "")
if(WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(wine_arch win32)
  else()
    set(wine_arch win64)
  endif()
  # Outside the source tree: a prefix's drive Z: is a link to /, which
  # Cargo, walking the crate's folder when it builds it, would follow.
  string(MD5 build_hash "${PROJECT_BINARY_DIR}")
  string(SUBSTRING "${build_hash}" 0 12 build_hash)
  set(temp_dir /tmp)
  if(IS_DIRECTORY "$ENV{TMPDIR}")
    set(temp_dir "$ENV{TMPDIR}")
  endif()
  set(PROBE_WINE_PREFIX ${temp_dir}/build-probes-wine-${build_hash} CACHE PATH
      "The Wine prefix the tests of this build run in, made on first use")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/run_under_wine.sh
      ${PROBE_WINE_PREFIX} ${wine_arch} ${CMAKE_CROSSCOMPILING_EMULATOR})
elseif(CMAKE_CROSSCOMPILING_EMULATOR)
  set(emulator_words ${CMAKE_CROSSCOMPILING_EMULATOR})
  list(POP_FRONT emulator_words emulator)
  find_program(PROBE_TEST_EMULATOR_PATH ${emulator} REQUIRED)
  list(PREPEND emulator_words ${PROBE_TEST_EMULATOR_PATH})
  # "word","word",...
  list(TRANSFORM emulator_words PREPEND "\"")
  list(TRANSFORM emulator_words APPEND "\"")
  list(JOIN emulator_words "," PROBE_PROGRAM_EMULATOR_WORDS)

  include(ExternalProject)
  set(build_machine_dir ${CMAKE_CURRENT_BINARY_DIR}/build_machine)
  ExternalProject_Add(build_machine_compilers
    SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/build_machine
    BINARY_DIR ${build_machine_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=RelWithDebInfo
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${build_machine_dir}/fake_compiler
    INSTALL_COMMAND "")
  add_executable(fake_compiler IMPORTED)
  set_target_properties(fake_compiler PROPERTIES IMPORTED_LOCATION ${build_machine_dir}/fake_compiler)
  add_dependencies(fake_compiler build_machine_compilers)
endif()

# The stand-in compiler every black-box test copies into its own folder.
if(NOT TARGET fake_compiler)
  add_executable(fake_compiler ${CMAKE_CURRENT_LIST_DIR}/fake_compiler.cc)
  target_link_libraries(fake_compiler PRIVATE probe_settings)
  if(MINGW)
    # Its entry point is wmain.
    target_link_options(fake_compiler PRIVATE -municode)
  endif()
endif()
