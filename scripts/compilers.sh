#!/usr/bin/env bash
# The C++ compilers a package's users may build the crate with, each in turn:
#
#   1. the crate's one translation unit (crate/build_probes.cc, with its list
#      of sources as the build writes it) as C++17, warnings as errors;
#   2. the POSIX layer as on a strict POSIX.1-2008 system: no GNU extensions,
#      pipe2's fallback (the nearest check of macOS and the BSDs here);
#   3. examples/workspace built by the Cargo on PATH with that compiler (CXX,
#      CXXFLAGS; CXXSTDLIB=c++ for libc++), its flags checked against the
#      programs run directly (tests/cargo/cargo_workspace_test.sh, steps build
#      and flags), and the compiler seen in the crate's build log;
#   4. for one of them (Clang with libc++, macOS's standard library), the
#      black-box tests of build/default again, on the build scripts it made.
#
#   scripts/compilers.sh [--require-all]
#
# A compiler that is not installed is skipped with the packages to install;
# with --require-all (CI) that is a failure. The programs and tests of
# build/default are built first when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# shellcheck source=scripts/workspace_packages.sh
. scripts/workspace_packages.sh

require_all=0
case ${1:-} in
  --require-all) require_all=1 ;;
  '') ;;
  *) echo "usage: $0 [--require-all]" >&2; exit 2 ;;
esac

# NAME|COMMAND|CXXFLAGS|DEBIAN PACKAGES
compilers=(
  "g++-11|g++-11||g++-11"
  "g++-12|g++-12||g++-12"
  "clang++-13|clang++-13||clang-13"
  "clang++-14|clang++-14||clang-14"
  "clang++-16|clang++-16||clang-16"
  "clang++-16-libc++|clang++-16|-stdlib=libc++|clang-16 libc++-16-dev libc++abi-16-dev"
)
blackbox_compiler=clang++-16-libc++
# The warnings of the CMake build, as errors.
warnings=(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Werror)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=() skipped=() missing=()
fail_step() { echo "compilers: $1: FAILED: $2"; failed+=("$1"); }

# The unit to compile, with its list of sources as the build writes it.
unit=$root/crate/build_probes.cc
cmake -DROOT="$root" -DFILE="$work/build_probes_sources.inc" -P cmake/crate_unit.cmake

have_cargo=1
command -v cargo >/dev/null 2>&1 || have_cargo=0
if [ "$have_cargo" = 1 ]; then
  # The programs the flags are compared with, and the black-box tests.
  export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
  [ -f build/default/CMakeCache.txt ] || cmake --preset default >/dev/null
  cmake --build --preset default >/dev/null
else
  echo "compilers: no cargo on PATH: the workspace builds are skipped; install Debian's cargo"
  missing+=(cargo)
fi

# The Cargo test steps STEP... in $scratch, with the compiler $cxx.
cargo_steps() {
  local step
  for step; do
    env CXX="$cxx" CXXFLAGS="$cxxflags" "${stdlib[@]}" \
      bash tests/cargo/cargo_workspace_test.sh "$step" "$root/build/default/bin" "$root" "$scratch" || return 1
  done
}

for entry in "${compilers[@]}"; do
  IFS='|' read -r name cxx cxxflags packages <<<"$entry"
  read -ra flags <<<"$cxxflags"
  # Installed and able to link a program with its standard library.
  printf '#include <string>\nint main() { return static_cast<int>(std::string("a").size()) - 1; }\n' \
    >"$work/check.cc"
  if ! "$cxx" "${flags[@]}" -std=c++17 -o "$work/check" "$work/check.cc" >/dev/null 2>&1; then
    echo "compilers: $name: skipped: not installed; apt-get install $packages"
    skipped+=("$name")
    read -ra package_list <<<"$packages"
    missing+=("${package_list[@]}")
    continue
  fi
  echo "compilers: $name: $("$cxx" --version | head -n 1)"

  # The crate's own defines: libc++'s transitive includes left out, so a
  # missing include shows here.
  "$cxx" "${flags[@]}" -std=c++17 "${warnings[@]}" -D_FILE_OFFSET_BITS=64 -D_LIBCPP_REMOVE_TRANSITIVE_INCLUDES \
    -I "$root" -I "$work" -c "$unit" -o "$work/unit.o" || { fail_step "$name" "the crate's unit"; continue; }
  "$cxx" "${flags[@]}" -std=c++17 "${warnings[@]}" -pedantic-errors -U_GNU_SOURCE \
    -D_POSIX_C_SOURCE=200809L -DPROBE_HAVE_PIPE2=0 -D_FILE_OFFSET_BITS=64 -I "$root" \
    -fsyntax-only probe/*_posix.cc || { fail_step "$name" "the strict POSIX compile"; continue; }
  echo "compilers: $name: the crate's unit and the strict POSIX layer compile"
  [ "$have_cargo" = 1 ] || continue

  scratch=$work/$name
  stdlib=()
  [[ $cxxflags == *-stdlib=libc++* ]] && stdlib=(CXXSTDLIB=c++)
  cargo_steps build flags || { fail_step "$name" "the workspace built by Cargo"; continue; }
  # cc logs each command it runs: the compiler must be this one.
  log=$(find "$scratch/target/debug/build" -path '*/build-probes-*/output' -type f)
  grep -q "^running: \"$cxx\"" "$log" || { fail_step "$name" "cc did not compile with $cxx"; continue; }
  script=$(find "$scratch/target/debug/build" -path '*/tarn-*/build-script-build' -type f)
  if [ ${#stdlib[@]} -gt 0 ]; then
    libraries=$(ldd "$script")
    if ! grep -q 'libc++\.so' <<<"$libraries" || grep -q 'libstdc++' <<<"$libraries"; then
      fail_step "$name" "the build scripts are not linked with libc++ alone"
      continue
    fi
  fi
  echo "compilers: $name: the workspace builds and its flags are the programs'"

  if [ "$name" = "$blackbox_compiler" ]; then
    cargo_steps build-scripts || { fail_step "$name" "copying the build scripts"; continue; }
    PROBE_TEST_BUILD_SCRIPTS=$scratch/build-scripts \
      ctest --test-dir build/default -L blackbox -j 2 --timeout 300 --output-on-failure >"$work/ctest.log" 2>&1 \
      || { tail -n 40 "$work/ctest.log"; fail_step "$name" "the black-box tests on its build scripts"; continue; }
    echo "compilers: $name: the black-box tests pass on its build scripts ($(grep -o '[0-9]*% tests passed.*' "$work/ctest.log"))"
  fi
  rm -rf "$scratch"
done

echo "compilers: ${#compilers[@]} listed, ${#failed[@]} failed${failed:+ (${failed[*]})}, ${#skipped[@]} skipped${skipped:+ (${skipped[*]})}"
[ ${#failed[@]} -eq 0 ] || exit 1
if [ ${#missing[@]} -gt 0 ]; then
  echo "compilers: to test them all: apt-get install ${missing[*]}"
  [ "$require_all" = 0 ] || exit 1
fi
