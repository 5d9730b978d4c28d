#!/usr/bin/env bash
# One cross leg: builds the programs and the test suite for PLATFORM (see
# scripts/platforms.sh) with the preset of that name into build/PLATFORM and
# runs the preset's tests there: Linux programs under QEMU's user mode, or
# natively where this machine runs them; Windows programs under Wine, in a
# Wine prefix of the leg's own that is thrown away afterwards.
#
#   scripts/cross.sh [--tests-may-not-run REASON] PLATFORM
#
# A leg whose tests cannot run here fails: only a caller that knows REASON
# to be true on this machine (.ci/run, for a kernel that runs no 32-bit
# program) lets it pass with the programs and tests built, saying so. It
# still runs the tests where it can. What the leg needs and this machine
# lacks is named, with the line that installs it, and the leg stops.
#
# The emulated programs are started by the test runner through the emulator
# itself and the fake compilers are built for the build machine, so nothing
# is registered with binfmt_misc and no privileges are needed. The tree is
# the one scripts/dist.sh packs.
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=scripts/tools.sh
. scripts/tools.sh
# shellcheck source=scripts/platforms.sh
. scripts/platforms.sh

may_not_run=''
if [ "${1:-}" = --tests-may-not-run ] && [ $# -ge 2 ]; then may_not_run=$2 && shift 2; fi
[ $# -eq 1 ] || {
  echo "usage: $0 [--tests-may-not-run REASON] PLATFORM (one of: ${platforms[*]})" >&2
  exit 2
}
platform=$1
[ "$platform" != x86_64-linux ] || {
  echo "cross: x86_64-linux is this machine's own: cmake --workflow --preset default" >&2
  exit 2
}
want_platform_build "$platform"
require_wanted "cross: $platform"
want_platform_runner "$platform"
[ -n "$may_not_run" ] || require_wanted "cross: $platform"
runner_missing=$(wanted_packages | paste -sd ' ' -)

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
cmake --preset "$platform"
cmake --build --preset "$platform"
if [ -n "$runner_missing" ]; then
  echo "cross: $platform: the programs and tests are built; tests not run, as the caller declared:" \
    "$may_not_run (not installed: $runner_missing)"
  exit 0
fi

if [[ $platform == *-windows ]]; then
  # The loader the toolchain file chose for these programs.
  wine=$(sed -n 's/^PROBE_WINE:[A-Z]*=//p' "build/$platform/CMakeCache.txt")
  if ! "$wine" --version >/dev/null 2>&1; then
    if [ -n "$may_not_run" ]; then
      echo "cross: $platform: the programs and tests are built; tests not run, as the caller declared:" \
        "$may_not_run (Wine's loader $wine does not start)"
      exit 0
    fi
    hint=''
    [[ $platform != i686-* ]] || hint=" (a 32-bit loader needs a kernel that runs 32-bit x86 programs)"
    echo "cross: $platform: Wine's loader $wine does not start on this machine, so no test ran$hint" >&2
    exit 1
  fi
  scratch=$(mktemp -d)
  # Every Wine process of the run, those Wine itself starts included, by
  # this loader, as Debian's wine command does for the one it picks.
  export WINELOADER=$wine
  export WINEPREFIX=$scratch/wine WINEDEBUG=-all
  [[ $platform != i686-* ]] || export WINEARCH=win32
  # No Mono or Gecko: nothing here needs them, and a fresh prefix would
  # offer to fetch them.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$scratch"
  }
  trap cleanup EXIT

  echo "cross: $platform: creating the Wine prefix"
  mkdir -p "$WINEPREFIX"
  # One server for every Wine process of the run, kept until the trap ends
  # it; started before anything else of Wine, which would start its own.
  wineserver -p
  "$wine" wineboot -i </dev/null >/dev/null 2>&1
  # Starts Wine's background processes now, detached from any pipe: started
  # first by a test, they would hold CTest's pipes open and stall it.
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1
  # A failed test is not run again. Now and then Wine fails to start a
  # program at all (no output, status 0xC0000135 or 0xC0000142, within
  # milliseconds; or, for a program the test runner starts, no process
  # created, with ERROR_INTERNAL_ERROR): that, and only that, is started
  # again, with a line saying so, by tests/retry_wine_start.sh for the test
  # programs and by the test runner for the programs under test.
fi

ctest --preset "$platform"

if [ "$platform" = x86_64-windows ]; then
  # The same black-box tables on the packages' build scripts, built as
  # Windows programs by Debian's Rust toolchain from the build-probes crate.
  echo "cross: $platform: the black-box tests again, on the build scripts"
  build_scripts=$(scripts/windows_build_scripts.sh "build/$platform/build-scripts")
  PROBE_TEST_BUILD_SCRIPTS=$PWD/$build_scripts ctest --preset "$platform" -L blackbox
fi
