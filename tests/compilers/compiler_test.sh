#!/usr/bin/env bash
# One C++ compiler a package's users may build the crate with:
#   1. the crate's one translation unit (crate/build_probes.cc, with the list
#      of sources the build wrote into BUILD_DIR/crate) as C++17, WARNINGS as
#      errors, libc++'s transitive includes left out so that a missing
#      include shows;
#   2. the POSIX layer as on a strict POSIX.1-2008 system: no GNU extensions,
#      pipe2's fallback (the nearest check of macOS and the BSDs here);
#   3. examples/workspace built by Cargo with it (CXX, CXXFLAGS; CXXSTDLIB=c++
#      for libc++), its flags those of the programs run directly
#      (tests/cargo/cargo_workspace_test.sh, steps build and flags), cc's log
#      naming this compiler and, with libc++, the build scripts linked with
#      libc++ and not libstdc++;
#   4. with CARGO build-scripts, those build scripts copied into
#      WORK_DIR/build-scripts for the black-box tests to run.
#
#   compiler_test.sh CXX STDLIB WARNINGS BUILD_DIR SOURCE_ROOT WORK_DIR CARGO
#
# STDLIB    libstdc++, or libc++ (-stdlib=libc++)
# WARNINGS  the build's compile options, in one word list
# CARGO     build (step 3), build-scripts (3 and 4), or the reason Cargo
#           cannot build here: 3 and 4 are then skipped, with status 77
# Cargo is CARGO and RUSTC, as the Cargo tests take them.
set -euo pipefail
[ $# -eq 7 ] || { echo "usage: $0 CXX STDLIB WARNINGS BUILD_DIR SOURCE_ROOT WORK_DIR CARGO" >&2; exit 2; }
cxx=$1 stdlib=$2 build=$4 root=$5 work=$6 cargo=$7
read -ra warnings <<<"$3"
flags=() cxxstdlib=()
if [ "$stdlib" = libc++ ]; then flags=(-stdlib=libc++) cxxstdlib=(CXXSTDLIB=c++); fi
fail() { echo "FAILED: $cxx ${flags[*]}: $*" >&2; exit 1; }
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

# The Cargo test STEP in WORK_DIR, with this compiler.
cargo_step() {
  env CXX="$cxx" CXXFLAGS="${flags[*]}" "${cxxstdlib[@]}" \
    bash "$root/tests/cargo/cargo_workspace_test.sh" "$1" "$build/bin" "$root" "$work" || fail "the workspace's $1 step"
}
cargo_step build
cargo_step flags
target=$work/target/debug/build
# cc logs each command it runs.
grep -q "^running: \"$cxx\"" "$target"/build-probes-*/output || fail "cc did not compile with $cxx"
if [ "$stdlib" = libc++ ]; then
  libraries=$(ldd "$target"/tarn-*/build-script-build)
  grep -q 'libc++\.so' <<<"$libraries" && ! grep -q 'libstdc++' <<<"$libraries" \
    || fail "the build scripts are not linked with libc++ alone: $libraries"
fi
echo "the workspace builds with it, and its flags are the programs'"
[ "$cargo" = build ] || cargo_step build-scripts
rm -rf "$work/target"
