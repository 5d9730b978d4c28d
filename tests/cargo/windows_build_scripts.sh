#!/usr/bin/env bash
# Builds the example packages' build scripts as Windows programs
# (x86_64-pc-windows-gnu, tests/cargo/windows) with Debian's Rust toolchain,
# whose Windows standard library Debian ships, and MinGW-w64, and prints the
# folder holding them under the programs' names (tarn-probe.exe, ...). The
# test windows_build_scripts of a 64-bit Windows build runs this, and the
# black-box tests then run them under Wine, PROBE_TEST_BUILD_SCRIPTS naming
# that folder (tests/cargo/windows_build_scripts.cmake).
#
#   tests/cargo/windows_build_scripts.sh TARGET_DIR
#   tests/cargo/windows_build_scripts.sh --manifest TARGET_DIR
#
# The manifest it builds, TARGET_DIR/manifest/Cargo.toml, is the committed
# tests/cargo/windows/Cargo.toml with one [[bin]] per program of the one list
# of the programs; --manifest only writes it and prints its path.
#
# The cc crate is Debian's too, offline, unless PROBE_CARGO_SOURCE says
# otherwise: Debian's Cargo 1.65 knows only the registry's git index, which
# it would first clone whole.
set -euo pipefail
cd "$(dirname "$0")/../.."
manifest_only=false
if [ $# -eq 2 ] && [ "$1" = --manifest ]; then
  manifest_only=true
  shift
else
  # Writing the manifest needs no crate source, building does.
  export PROBE_CARGO_SOURCE=${PROBE_CARGO_SOURCE:-debian}
fi
# shellcheck source=scripts/workspace_packages.sh
. scripts/workspace_packages.sh
[ $# -eq 1 ] || fail "usage: $0 [--manifest] TARGET_DIR"

# Beside its Cargo.lock, which --locked holds the build to; the paths
# absolute, the folder being elsewhere, as TOML's literal strings (no escapes).
root=$(pwd) manifest=$1/manifest
case $root in
  *[\'\\\|\&]*) fail "the source folder $root holds one of ' \\ | &, which this does not write into TOML" ;;
esac
mkdir -p "$manifest"
cp tests/cargo/windows/Cargo.lock "$manifest/"
{
  sed "s|^build-probes = { path = \"../../..\" }$|build-probes = { path = '$root' }|" tests/cargo/windows/Cargo.toml
  for package in "${workspace_packages[@]}"; do
    printf '\n[[bin]]\nname = "%s"\npath = '"'%s'"'\n' "${probe_program[$package]}" \
      "$root/examples/workspace/$package/build.rs"
  done
} >"$manifest/Cargo.toml.new"
grep -qxF "build-probes = { path = '$root' }" "$manifest/Cargo.toml.new" \
  || fail "tests/cargo/windows/Cargo.toml has no line build-probes = { path = \"../../..\" }"
# Replaced only when it changes, so that Cargo sees an unchanged manifest.
if cmp -s "$manifest/Cargo.toml.new" "$manifest/Cargo.toml"; then
  rm "$manifest/Cargo.toml.new"
else
  mv "$manifest/Cargo.toml.new" "$manifest/Cargo.toml"
fi
if $manifest_only; then
  echo "$manifest/Cargo.toml"
  exit 0
fi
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
  --manifest-path "$manifest/Cargo.toml" --target-dir "$1" >&2
echo "$1/$target/debug"
