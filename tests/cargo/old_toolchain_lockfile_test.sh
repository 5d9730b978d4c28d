#!/usr/bin/env bash
# A package for the oldest toolchain the crate supports gets a lockfile that
# builds, as crate/README.md says: resolved from the registry by a current
# Cargo with rust-version-aware resolution, vendored, then built and tested
# offline by the old toolchain.
#
#   old_toolchain_lockfile_test.sh SOURCE_ROOT OLD_CARGO OLD_RUSTC
#
# The package, outside the project's tree, declares `rust-version = "1.63"`
# and takes the crate as published (a path dependency on its packed files);
# its build script runs ondra_probe, whose flag its test asserts. CARGO (the
# current Cargo, 1.84 or later, which reaches the registry) resolves and
# vendors; OLD_CARGO and OLD_RUSTC (Debian's 1.65 and 1.63) build and test
# with --offline --locked. The folder is removed unless the test fails.
set -euo pipefail
# shellcheck source=tests/cargo/cargo_test_tools.sh
. "$(dirname "${BASH_SOURCE[0]}")/cargo_test_tools.sh"

[ $# -eq 3 ] || fail "usage: $0 SOURCE_ROOT OLD_CARGO OLD_RUSTC"
root=$(cd "$1" && pwd) old_cargo=$2 old_rustc=$3
require_cargo
cargo=${CARGO:-cargo}
scratch_folder old-toolchain

packed_crate_copy "$root" "$scratch/build-probes"
package=$scratch/adopter
mkdir -p "$package/src" "$package/tests"
cat >"$package/Cargo.toml" <<'EOF'
[package]
name = "adopter"
version = "0.1.0"
edition = "2021"
rust-version = "1.63"
publish = false

[build-dependencies]
build-probes = { path = "../build-probes" }
EOF
printf 'fn main() {\n    build_probes::ondra_probe()\n}\n' >"$package/build.rs"
: >"$package/src/lib.rs"
# Rust 1.63 is past 1.27: the probe sets the flag.
printf '#[test]\nfn probed() {\n    assert!(cfg!(ondra_stdarchx86));\n}\n' >"$package/tests/probed.rs"

# The resolution crate/README.md gives, by the current Cargo.
(cd "$package" && CARGO_RESOLVER_INCOMPATIBLE_RUST_VERSIONS=fallback "$cargo" generate-lockfile) \
  >"$scratch/resolve.log" 2>&1 || { cat "$scratch/resolve.log"; fail "resolving with the fallback failed"; }
cc=$(locked_version "$package/Cargo.lock" cc)
[ -n "$cc" ] || fail "the lockfile holds no cc"
# Vendored, so that the old Cargo reads no registry index (1.65 would clone
# the whole index) and builds what the lockfile names.
mkdir -p "$package/.cargo"
(cd "$package" && "$cargo" vendor --locked vendor >.cargo/config.toml) 2>"$scratch/vendor.log" \
  || { cat "$scratch/vendor.log"; fail "cargo vendor failed"; }

for command in build test; do
  (cd "$package" && RUSTC=$old_rustc "$old_cargo" "$command" -v --offline --locked) \
    >"$scratch/$command.log" 2>&1 \
    || { cat "$scratch/$command.log"; fail "$("$old_cargo" --version) $command with the resolved lockfile (cc $cc) failed"; }
done
grep -q 'test probed \.\.\. ok' "$scratch/test.log" || fail "the package's test did not run (log: $scratch/test.log)"
echo "resolved cc $cc by $("$cargo" --version); built and tested by $("$old_cargo" --version) and $("$old_rustc" --version)"
