#!/usr/bin/env bash
# Builds the example packages' build scripts as Windows programs
# (x86_64-pc-windows-gnu, tests/cargo/windows) with Debian's Rust toolchain,
# whose Windows standard library Debian ships, and MinGW-w64, and prints the
# folder holding them under the programs' names (tarn-probe.exe, ...). The
# test windows_build_scripts of a 64-bit Windows build runs this, and the
# black-box tests then run them under Wine, PROBE_TEST_BUILD_SCRIPTS naming
# that folder (tests/cargo/windows_build_scripts.cmake).
#
#   scripts/windows_build_scripts.sh TARGET_DIR
#
# The cc crate is Debian's too, offline, unless PROBE_CARGO_SOURCE says
# otherwise: Debian's Cargo 1.65 knows only the registry's git index, which
# it would first clone whole.
set -euo pipefail
cd "$(dirname "$0")/.."
export PROBE_CARGO_SOURCE=${PROBE_CARGO_SOURCE:-debian}
# shellcheck source=scripts/workspace_packages.sh
. scripts/workspace_packages.sh
[ $# -eq 1 ] || fail "usage: $0 TARGET_DIR"
target=x86_64-pc-windows-gnu
cargo=/usr/bin/cargo rustc=/usr/bin/rustc
if [ ! -x "$cargo" ] || [ ! -x "$rustc" ]; then
  fail "no Debian Rust toolchain in /usr/bin; install it with: apt-get install rustc cargo"
fi
[ -d "$("$rustc" --print target-libdir --target "$target")" ] \
  || fail "no standard library of $target for $rustc; install it with: apt-get install libstd-rust-dev-windows"
# The MinGW-w64 compilers of the posix thread model, as the CMake build uses.
export CARGO_TARGET_X86_64_PC_WINDOWS_GNU_LINKER=x86_64-w64-mingw32-gcc-posix
export CXX_x86_64_pc_windows_gnu=x86_64-w64-mingw32-g++-posix
RUSTC=$rustc "$cargo" build -q --locked "${cargo_source_args[@]}" --target "$target" \
  --manifest-path tests/cargo/windows/Cargo.toml --target-dir "$1" >&2
echo "$1/$target/debug"
