#!/usr/bin/env bash
# One C++ compiler a package's users may build the crate with, CXX with CXXFLAGS:
#   1. the crate's one translation unit, with the list of sources the build
#      wrote into BUILD_DIR/crate, as C++17 with WARNINGS as errors and
#      libc++'s transitive includes left out, so that a missing include shows;
#   2. the POSIX layer as on a strict POSIX.1-2008 system: no GNU extensions,
#      pipe2's fallback (the nearest check of macOS and the BSDs here);
#   3. examples/workspace built by Cargo (CARGO, RUSTC) with it: the steps
#      build and flags of tests/cargo/cargo_workspace_test.sh in WORK_DIR, cc's
#      log naming CXX and, with libc++, the build scripts linking libc++ and
#      not libstdc++; with CARGO build-scripts, then the step build-scripts.
# CARGO is build, build-scripts, or why Cargo cannot build: 3 skipped, status 77.
#
#   compiler_test.sh CXX CXXFLAGS WARNINGS BUILD_DIR SOURCE_ROOT WORK_DIR CARGO
set -euo pipefail
[ $# -eq 7 ] || { echo "usage: $0 CXX CXXFLAGS WARNINGS BUILD_DIR SOURCE_ROOT WORK_DIR CARGO" >&2; exit 2; }
cxx=$1 cxxflags=$2 build=$4 root=$5 work=$6 cargo=$7
read -ra flags <<<"$2"
read -ra warnings <<<"$3"
libcxx=()
[[ " $cxxflags " != *" -stdlib=libc++ "* ]] || libcxx=(CXXSTDLIB=c++)
fail() { echo "FAILED: $cxx${cxxflags:+ $cxxflags}: $*" >&2; exit 1; }
mkdir -p "$work"
"$cxx" --version | sed -n 1p
"$cxx" "${flags[@]}" -std=c++17 "${warnings[@]}" -Werror -D_FILE_OFFSET_BITS=64 -D_LIBCPP_REMOVE_TRANSITIVE_INCLUDES \
  -I "$root" -I "$build/crate" -c "$root/crate/build_probes.cc" -o "$work/unit.o" || fail "the crate's unit"
"$cxx" "${flags[@]}" -std=c++17 "${warnings[@]}" -Werror -pedantic-errors -U_GNU_SOURCE -D_POSIX_C_SOURCE=200809L \
  -DPROBE_HAVE_PIPE2=0 -D_FILE_OFFSET_BITS=64 -I "$root" -fsyntax-only "$root"/probe/*_posix.cc \
  || fail "the strict POSIX compile"
echo "the crate's unit and the strict POSIX layer compile"
case $cargo in
  build | build-scripts) ;;
  *) echo "skipped: the workspace built by Cargo: $cargo"; exit 77 ;;
esac

cargo_step() {  # STEP, in WORK_DIR with this compiler
  env CXX="$cxx" CXXFLAGS="${flags[*]}" "${libcxx[@]}" \
    bash "$root/tests/cargo/cargo_workspace_test.sh" "$1" "$build/bin" "$root" "$work" || fail "the workspace's $1 step"
}
cargo_step build && cargo_step flags
# cc logs each command it runs.
grep -q "^running: \"$cxx\"" "$work"/target/debug/build/build-probes-*/output || fail "cc did not compile with $cxx"
if [ ${#libcxx[@]} -gt 0 ]; then
  libraries=$(ldd "$work"/target/debug/build/tarn-*/build-script-build)
  # The unit calls nothing of the C++ library itself: what it needs of the
  # run-time may all come from libc++'s ABI library, libc++abi.
  grep -Eq 'libc\+\+(abi)?\.so' <<<"$libraries" && ! grep -q 'libstdc++' <<<"$libraries" \
    || fail "the build scripts are not linked with libc++ alone: $libraries"
fi
echo "the workspace builds with it, and its flags are the programs'"
[ "$cargo" = build ] || cargo_step build-scripts
rm -rf "$work/target"
