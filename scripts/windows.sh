#!/usr/bin/env bash
# The Windows leg: cross-builds the programs and the test suite with
# MinGW-w64 and runs the tests under Wine, in a Wine prefix of its own that
# is thrown away afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=scripts/tools.sh
. scripts/tools.sh
want g++-mingw-w64-x86-64-posix have x86_64-w64-mingw32-g++-posix
# Debian's wine package brings its 64-bit loader along (wine64 on Debian 12);
# where only a 32-bit one is installed, the first test program fails to start.
want wine have wine
want googletest test -f /usr/src/googletest/CMakeLists.txt
install_wanted

scratch=$(mktemp -d)
export WINEPREFIX=$scratch/wine WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and a fresh prefix would offer
# to fetch them.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT

echo "windows: creating the Wine prefix"
mkdir -p "$WINEPREFIX"
# One server for every Wine process of the run, kept until the trap ends
# it; started before anything else of Wine, which would start its own.
wineserver -p
wineboot -i </dev/null >/dev/null 2>&1
# Starts Wine's background processes now, detached from any pipe: started
# first by a test, they would hold CTest's pipes open and stall it.
wine cmd /c exit </dev/null >/dev/null 2>&1

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
# A failed test is not run again. Now and then Wine fails to start a program
# at all (no output, status 0xC0000135 or 0xC0000142, within milliseconds;
# or, for a program the test runner starts, no process created, with
# ERROR_INTERNAL_ERROR): that, and only that, is started again, with a line
# saying so, by tests/retry_wine_start.sh for the test programs and by the
# test runner for the programs under test.
cmake --workflow --preset windows
