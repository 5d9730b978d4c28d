#!/usr/bin/env bash
# The arm64 leg: cross-builds the programs and the test suite for 64-bit ARM
# Linux and runs every test under QEMU's user mode. The test runner starts
# each built program through qemu-aarch64-static and the fake compilers are
# built for the build machine, so nothing is registered with binfmt_misc and
# no privileges are needed.
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=scripts/tools.sh
. scripts/tools.sh
want g++-aarch64-linux-gnu have aarch64-linux-gnu-g++
want qemu-user-static have qemu-aarch64-static
want g++ have g++
want googletest test -f /usr/src/googletest/CMakeLists.txt
install_wanted

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
cmake --workflow --preset arm64
