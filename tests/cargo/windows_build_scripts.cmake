# The example packages' build scripts built as Windows programs from the
# crate (tests/cargo/windows_build_scripts.sh, with Debian's Rust toolchain and
# MinGW-w64), so that the black-box tests run them under Wine as they run
# the programs: the test that builds them is the fixture of those tests, as
# the Cargo tests' build-scripts step is on Linux. Only for 64-bit Windows,
# the one Windows target whose standard library Debian ships.
#
# Sets PROBE_BUILD_SCRIPT_SETS (see tests/CMakeLists.txt).
set(PROBE_BUILD_SCRIPT_SETS "")
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  return()
endif()
set(windows_libdir "")
if(EXISTS /usr/bin/rustc)
  execute_process(COMMAND /usr/bin/rustc --print target-libdir --target x86_64-pc-windows-gnu
                  OUTPUT_VARIABLE windows_libdir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
file(GLOB debian_cc /usr/share/cargo/registry/cc-*)
if(NOT EXISTS /usr/bin/cargo OR NOT windows_libdir OR NOT IS_DIRECTORY "${windows_libdir}" OR NOT debian_cc)
  probe_skipped_test(windows_build_scripts
    "no Debian Rust toolchain with Windows' standard library and the cc crate; install them with: apt-get install rustc cargo librust-cc-dev libstd-rust-dev-windows")
  return()
endif()
set(target_dir ${CMAKE_CURRENT_BINARY_DIR}/build-scripts)
add_test(NAME windows_build_scripts
  COMMAND bash ${PROJECT_SOURCE_DIR}/tests/cargo/windows_build_scripts.sh ${target_dir})
set_tests_properties(windows_build_scripts PROPERTIES
  FIXTURES_SETUP windows_build_scripts TIMEOUT 1200 LABELS cargo)
set(PROBE_BUILD_SCRIPT_SETS build_script windows_build_scripts ${target_dir}/x86_64-pc-windows-gnu/debug)
