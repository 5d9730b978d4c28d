#!/usr/bin/env bash
# One cross leg: builds the programs and the test suite for PLATFORM (see
# scripts/platforms.sh) with the preset `platform` into build/PLATFORM and
# runs the tests its row names there: Linux programs under QEMU's user mode, or
# natively where this machine runs them; Windows programs under Wine, in a
# Wine prefix of the build's own, thrown away afterwards.
#
#   scripts/cross.sh [--tests-may-not-run REASON] PLATFORM
#
# A leg whose tests cannot run here fails: only a caller that knows REASON
# to be true on this machine (.ci/run, for a kernel that runs no 32-bit
# program) has it build the programs and tests without running them, saying
# so. What the leg needs and this machine lacks is named, with the line that
# installs it, and the leg stops.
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
tests=$(platform_tests "$platform") || exit 2
[ "$tests" != none ] || {
  echo "cross: $platform has no tests of its own: cmake --workflow --preset default" >&2
  exit 2
}
want_platform_build "$platform"
[ -n "$may_not_run" ] || want_platform_runner "$platform"
require_wanted "cross: $platform"

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
export PROBE_PLATFORM=$platform
cmake --preset platform
cmake --build --preset platform
if [ -n "$may_not_run" ]; then
  echo "cross: $platform: the programs and tests are built; tests not run, as the caller declared: $may_not_run"
  exit 0
fi

if [[ $platform == *-windows ]]; then
  # The tests keep a Wine prefix and server of their own
  # (tests/run_under_wine.sh); both end with the leg.
  prefix=$(sed -n 's/^PROBE_WINE_PREFIX:[A-Z]*=//p' "build/$platform/CMakeCache.txt")
  trap 'WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true; rm -rf "$prefix" "$prefix".lock' EXIT
fi

ctest --preset platform
