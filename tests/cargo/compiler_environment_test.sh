#!/usr/bin/env bash
# What the crate's build script does with the C++ compiler and flags a
# maintainer's environment gives it, in a fresh package outside the tree.
#
#   compiler_environment_test.sh STEP SOURCE_ROOT
#
# STEP    refusals  each setting the crate cannot build with stops the build
#                   with one line of the crate's own, saying what it needs
#                   (table below); an -flto that a later -fno-lto takes
#                   back builds, and so does -flto-partition=none; so does each of
#                   -fno-exceptions and -fno-rtti, the probe then running as
#                   without them
#         libc++    Clang with libc++ (CXX=clang++-16 CXXFLAGS=-stdlib=libc++
#                   CXXSTDLIB=c++, as crate/README.md gives it) builds, and
#                   the build script links libc++ and runs
#
# The package takes the crate as published (a path dependency on its packed
# files) and runs ondra_probe. The toolchain is CARGO and RUSTC; cc comes
# from where PROBE_CARGO_SOURCE says (scripts/workspace_packages.sh): a
# fresh resolution from the registry takes the newest cc, Debian's is 1.0.73.
set -euo pipefail
# shellcheck source=tests/cargo/cargo_test_tools.sh
. "$(dirname "${BASH_SOURCE[0]}")/cargo_test_tools.sh"

[ $# -eq 2 ] || fail "usage: $0 STEP SOURCE_ROOT"
step=$1 root=$(cd "$2" && pwd)
require_cargo
# By their paths: one case takes PATH away.
cargo=$(command -v "${CARGO:-cargo}")
RUSTC=$(command -v "$probe_rustc") || fail "'$probe_rustc' not found on PATH"
export RUSTC
scratch_folder compiler-environment

packed_crate_copy "$root" "$scratch/build-probes"
package=$scratch/adopter
mkdir -p "$package/src"
printf '[package]\nname = "adopter"\nversion = "0.1.0"\nedition = "2021"\npublish = false\n\n[build-dependencies]\nbuild-probes = { path = "../build-probes" }\n' \
  >"$package/Cargo.toml"
printf 'fn main() {\n    build_probes::ondra_probe()\n}\n' >"$package/build.rs"
: >"$package/src/lib.rs"
target_dir=$scratch/target
build() { (cd "$package" && env "$@" "$cargo" build -v "${cargo_source_args[@]}" --target-dir "$target_dir"); }

# Without the variables of the environment that choose a compiler or flags,
# so that only each case's own apply.
for variable in $(env | sed -n 's/^\(\(HOST_\|TARGET_\)\?\(CXX\|CXXFLAGS\|CPPFLAGS\|CXXSTDLIB\)\(_[A-Za-z0-9_.-]*\)\?\)=.*/\1/p'); do
  unset "$variable"
done
build >"$scratch/plain.log" 2>&1 || { cat "$scratch/plain.log"; fail "the package does not build as it is"; }
echo "built as it is: $(grep -o 'cc v[0-9.]*' "$scratch/plain.log" | sort -u | head -n 1)"

case $step in
refusals)
  # SETTING|the one line the crate stops with
  cases=(
    "HOST_CXXFLAGS=-flto|build-probes cannot be compiled with -flto: remove it from CXXFLAGS (or HOST_CXXFLAGS) for this build"
    "CXXFLAGS=-O1 -flto=auto|build-probes cannot be compiled with -flto: remove it from CXXFLAGS (or HOST_CXXFLAGS) for this build"
  )
  # A PATH with the linker rustc runs, `cc`, and the one it runs, `ld`, and
  # no C++ compiler.
  mkdir "$scratch/no-c++"
  for tool in cc ld; do
    ln -s "$(command -v "$tool")" "$scratch/no-c++/$tool" || fail "no $tool on PATH"
  done
  failures=0
  for case in "${cases[@]}"; do
    setting=${case%%|*} expected=${case#*|}
    # Cargo does not watch PATH: a build of its own runs the build script.
    target_dir=$scratch/target
    [[ $setting != PATH=* ]] || target_dir=$scratch/target-without-c++
    log=$scratch/case.log
    if build "$setting" >"$log" 2>&1; then
      echo "FAILED: $setting: the package built"; failures=$((failures + 1)); continue
    fi
    # The first compiler error, or else the build script's first line of its
    # own on standard error, is the crate's (a compiler's echoes the
    # #error line in the quotes of its own text).
    first=$(grep -m 1 -o 'error: #error "[^"]*"' "$log" | sed 's/^error: #error "\(.*\)"$/\1/' || true)
    [ -n "$first" ] || first=$(sed -n '/^  --- stderr$/,$p' "$log" | sed -n '2,$s/^  //p' | grep -m 1 . || true)
    # The crate's rerun lines come only once the library is built: Cargo
    # shows a failed build script's output whole.
    if [ "$first" != "$expected" ]; then
      echo "FAILED: $setting: the first error is [$first], expected [$expected] (log below)"; cat "$log"
      failures=$((failures + 1))
    elif grep -q 'rerun-if-env-changed=CCC_OVERRIDE_OPTIONS' "$log"; then
      echo "FAILED: $setting: the failed build's output holds the crate's rerun lines"; failures=$((failures + 1))
    else
      echo "ok: $setting: $(grep -c . "$log") lines, the first error the crate's: $first"
    fi
  done
  # SETTINGS|the one line the crate stops with, all that its build script
  # says: nothing of cc's before it, neither its variables nor its warnings.
  host=$("$RUSTC" -vV | sed -n 's/^host: //p')
  missing='cannot be started (No such file or directory (os error 2)); install one, or choose one with HOST_CXX (or CXX)'
  alone_cases=(
    "PATH=$scratch/no-c++|build-probes needs a C++17 compiler: \"c++\" $missing"
    "CXX=$scratch/missing-c++|build-probes needs a C++17 compiler: \"$scratch/missing-c++\" $missing"
  )
  # A cross build's CXX, meant for the target, given to the build script,
  # which runs on the host: the crate's line comes after cc's account of the
  # compile, which went well.
  cross_line="build-probes runs in a build script, on the host ($host), but \"x86_64-w64-mingw32-g++\" compiles for another machine: choose the host's C++ compiler with HOST_CXX (and give the target's as CXX_<target>)"
  if command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1; then
    cross_case="CXX=x86_64-w64-mingw32-g++ CARGO_BUILD_TARGET=x86_64-pc-windows-gnu"
  else
    cross_case=""
    echo "skipped: CXX for a cross build's target, with no MinGW-w64 (Debian: apt-get install g++-mingw-w64-x86-64)"
  fi
  for case in "${alone_cases[@]}" ${cross_case:+"$cross_case|$cross_line"}; do
    setting=${case%%|*} expected=${case#*|}
    read -ra settings <<<"$setting"
    target_dir=$scratch/target
    [[ $setting != PATH=* ]] || target_dir=$scratch/target-without-c++
    log=$scratch/case.log
    if build "${settings[@]}" >"$log" 2>&1; then
      echo "FAILED: $setting: the package built"; failures=$((failures + 1)); continue
    fi
    said=$(sed -n '/^  --- stderr$/,$p' "$log" | sed -n '2,$s/^  //p' | grep . || true)
    first=$(head -n 1 <<<"$said")
    if [ "$first" != "$expected" ]; then
      echo "FAILED: $setting: the build script's first error is [$first], expected [$expected] (log below)"; cat "$log"
      failures=$((failures + 1))
    elif [ "$said" != "$first" ]; then
      echo "FAILED: $setting: more than the crate's line on standard error (log below)"; cat "$log"
      failures=$((failures + 1))
    elif [ "$case" != "$cross_case|$cross_line" ] && grep -q -e '^  --- stdout$' -e '^warning: build-probes' "$log"; then
      echo "FAILED: $setting: cc's output comes before the crate's line (log below)"; cat "$log"
      failures=$((failures + 1))
    else
      echo "ok: $setting: the crate's one line: $first"
    fi
  done
  # The last of -flto and -fno-lto decides, as with the compiler.
  target_dir=$scratch/target
  build "CXXFLAGS=-flto -fno-lto" >"$scratch/case.log" 2>&1 \
    || { cat "$scratch/case.log"; fail "CXXFLAGS='-flto -fno-lto' does not build"; }
  echo "ok: CXXFLAGS=-flto -fno-lto: builds"
  # An option that only begins like -flto asks for no link-time optimisation.
  build "CXXFLAGS=-flto-partition=none" >"$scratch/case.log" 2>&1 \
    || { cat "$scratch/case.log"; fail "CXXFLAGS=-flto-partition=none does not build"; }
  echo "ok: CXXFLAGS=-flto-partition=none: builds"
  # The sources need neither exceptions nor run-time type information.
  for flags in -fno-exceptions -fno-rtti "-fno-exceptions -fno-rtti"; do
    # cc logs each command it runs into the build script's output (newer
    # ones when asked to).
    if ! build "CXXFLAGS=$flags" CC_ENABLE_DEBUG_OUTPUT=1 >"$scratch/case.log" 2>&1; then
      echo "FAILED: CXXFLAGS=$flags: does not build (log below)"; cat "$scratch/case.log"
      failures=$((failures + 1)); continue
    fi
    compile=$(grep -- '^running: .* "-c" ' "$(ls -t "$target_dir"/debug/build/build-probes-*/output | head -n 1)" || true)
    for flag in $flags; do
      grep -q -- "\"$flag\"" <<<"$compile" || { echo "FAILED: CXXFLAGS=$flags: cc did not compile with $flag"; failures=$((failures + 1)); continue 2; }
    done
    output=$(ls -t "$target_dir"/debug/build/adopter-*/output | head -n 1)
    if grep -qx 'cargo:rerun-if-changed=build.rs' "$output"; then
      echo "ok: CXXFLAGS=$flags: builds, and the probe ran"
    else
      echo "FAILED: CXXFLAGS=$flags: the probe wrote no rerun line: $(cat "$output")"; failures=$((failures + 1))
    fi
  done
  [ "$failures" -eq 0 ] || fail "$failures case(s) failed"
  ;;

libc++)
  build CXX=clang++-16 CXXFLAGS=-stdlib=libc++ CXXSTDLIB=c++ >"$scratch/libc++.log" 2>&1 \
    || { cat "$scratch/libc++.log"; fail "CXX=clang++-16 CXXFLAGS=-stdlib=libc++ CXXSTDLIB=c++ does not build"; }
  script=$(find "$scratch/target/debug/build" -path '*/build-probes-*/build-script-build' -prune -o \
             -path '*/adopter-*/build-script-build' -type f -print)
  [ "$(grep -c . <<<"$script")" -eq 1 ] || fail "expected one build script of the package, found [$script]"
  libraries=$(ldd "$script")
  # The unit calls nothing of the C++ library itself: what it needs of the
  # run-time may all come from libc++'s ABI library, libc++abi.
  grep -Eq 'libc\+\+(abi)?\.so' <<<"$libraries" || fail "the build script does not link libc++: $libraries"
  ! grep -q 'libstdc++' <<<"$libraries" || fail "the build script links libstdc++ too: $libraries"
  output=$(find "$scratch/target/debug/build" -path '*/adopter-*/output' -type f)
  grep -qx 'cargo:rerun-if-changed=build.rs' "$output" || fail "the probe wrote no rerun line: $(cat "$output")"
  echo "ok: the build script links libc++ and ran"
  ;;

*) fail "unknown step '$step'" ;;
esac
