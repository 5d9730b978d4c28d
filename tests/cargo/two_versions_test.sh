#!/usr/bin/env bash
# Two versions of the crate in one build, with real Cargo, in a fresh
# workspace outside the project's tree.
#
#   two_versions_test.sh SOURCE_ROOT
#
# Two copies of the crate as published, versions 1.0.0 and 2.0.0, in folders
# whose names hold a double quote and a backslash; version 2's lumen-core
# routine writes another line, so that the two can be told apart. Three
# packages: one on each version, and one whose build script depends on both
# (renamed dependencies) and runs version 1 or 2 as PICK says. Checks that
# the workspace builds, that each build script runs the code of the version
# it asked for, and that every name the C++ objects export for linking
# carries its version.
#
# The toolchain is CARGO and RUSTC (default: cargo and rustc on PATH). The
# workspace lives in a temporary folder, removed unless the test fails.
set -euo pipefail
# shellcheck source=tests/cargo/cargo_test_tools.sh
. "$(dirname "${BASH_SOURCE[0]}")/cargo_test_tools.sh"

[ $# -eq 1 ] || fail "usage: $0 SOURCE_ROOT"
root=$(cd "$1" && pwd)
require_cargo
cargo=${CARGO:-cargo}
export RUSTC=$probe_rustc
scratch_folder two-versions

one='crate "one"' two='crate\two'
original_line='cargo:rerun-if-changed=build.rs'
two_line='cargo:rustc-env=BUILD_PROBES_COPY=two'
for copy in "$one" "$two"; do
  packed_crate_copy "$root" "$scratch/$copy"
done
sed -i 's/^version = ".*"/version = "1.0.0"/' "$scratch/$one/Cargo.toml"
sed -i 's/^version = ".*"/version = "2.0.0"/' "$scratch/$two/Cargo.toml"
sed -i "s/\"$original_line\"/\"$two_line\"/" "$scratch/$two/programs/lumen_core/lumen_core_probe.cc"
grep -q "$two_line" "$scratch/$two/programs/lumen_core/lumen_core_probe.cc" \
  || fail "could not change version 2's lumen-core routine"

# The workspace beside the copies: a path dependency inside it would be a member.
workspace=$scratch/workspace
# PACKAGE with the build script BUILD_RS and the [build-dependencies] DEPENDENCIES.
make_package() { # PACKAGE BUILD_RS DEPENDENCIES
  mkdir -p "$workspace/$1/src"
  printf '[package]\nname = "%s"\nversion = "0.1.0"\nedition = "2021"\npublish = false\n\n[build-dependencies]\n%s\n' \
    "$1" "$3" >"$workspace/$1/Cargo.toml"
  printf '%s\n' "$2" >"$workspace/$1/build.rs"
  : >"$workspace/$1/src/lib.rs"
}
# TOML literal strings: the folder names hold no single quote.
make_package uses-one 'fn main() { build_probes::lumen_core_probe() }' \
  "build-probes = { path = '../../$one' }"
make_package uses-two 'fn main() { build_probes::lumen_core_probe() }' \
  "build-probes = { path = '../../$two' }"
make_package uses-both '
fn main() {
    match std::env::var("PICK").as_deref() {
        Ok("two") => two::lumen_core_probe(),
        _ => one::lumen_core_probe(),
    }
}' "one = { package = \"build-probes\", path = '../../$one' }
two = { package = \"build-probes\", path = '../../$two' }"
printf '[workspace]\nmembers = ["uses-one", "uses-two", "uses-both"]\nresolver = "2"\n' >"$workspace/Cargo.toml"
# cc as the example workspace has it; Cargo drops the rest.
cp "$root/examples/workspace/Cargo.lock" "$workspace/"

log=$scratch/build.log
(cd "$workspace" && "$cargo" build -v "${cargo_source_args[@]}" --workspace --target-dir "$scratch/target") \
  >"$log" 2>&1 || { cat "$log"; fail "the workspace with both versions does not build"; }
echo "ok: built with versions 1.0.0 and 2.0.0 of the crate, in [$one] and [$two]"

build_dir=$scratch/target/debug/build
# The one file NAME in a build folder of PACKAGE.
build_file() { # PACKAGE NAME
  local found
  found=$(find "$build_dir" -path "*/$1-[0-9a-f]*/$2" -type f)
  [ "$(grep -c . <<<"$found")" -eq 1 ] || fail "expected one $2 of $1, found: [$found]"
  echo "$found"
}
failures=0
# Says whether WHAT wrote the line WANTED, as SEEN; counts a failure.
expect_line() { # WHAT SEEN WANTED
  if [ "$2" = "$3" ]; then
    echo "ok: $1 wrote [$2]"
  else
    echo "FAILED: $1 wrote [$2], expected [$3]"
    failures=$((failures + 1))
  fi
}
# Cargo's own runs of the two single-version build scripts.
expect_line "uses-one's build script" "$(cat "$(build_file uses-one output)")" "$original_line"
expect_line "uses-two's build script" "$(cat "$(build_file uses-two output)")" "$two_line"
# The build script linked with both, run as Cargo would, once for each.
both=$(build_file uses-both build-script-build)
for check in "one:$original_line" "two:$two_line"; do
  pick=${check%%:*}
  seen=$(cd "$workspace/uses-both" && PICK=$pick "$both") || fail "uses-both's build script failed with PICK=$pick"
  expect_line "the build script with both versions, asked for version $pick," "$seen" "${check#*:}"
done

# Every name an object defines for the linker carries its version, but those
# two objects may each define (weak, common), of which the linker takes one:
# the C++ library's templates.
if command -v nm >/dev/null 2>&1; then
  versions=()
  for library in "$build_dir"/build-probes-*/out/libbuild_probes.a; do
    names=$(nm --defined-only --extern-only "$library" | awk 'NF == 3 && $2 !~ /^[VvWwu]$/ { print $3 }')
    version=$(sed -n 's/^build_probes_v\([0-9_]*\)_lumen_core_probe_main$/\1/p' <<<"$names")
    if [ -z "$version" ]; then
      echo "FAILED: $library: no entry point named with its version"
      failures=$((failures + 1))
      continue
    fi
    versions+=("$version")
    unversioned=$(grep -v "build_probes_v${version}_" <<<"$names" || true)
    if [ -n "$unversioned" ]; then
      echo "FAILED: names of version $version without it: $(paste -sd ' ' - <<<"$unversioned")"
      failures=$((failures + 1))
    else
      echo "ok: every name version $version defines for the linker carries it"
    fi
  done
  [ "$(printf '%s\n' "${versions[@]}" | sort | paste -sd ' ' -)" = "1_0_0 2_0_0" ] \
    || { echo "FAILED: the libraries' versions: [${versions[*]}], expected [1_0_0 2_0_0]"; failures=$((failures + 1)); }
else
  echo "skipped: the names for the linker, with no nm on PATH (Debian: apt-get install binutils)"
fi
[ "$failures" -eq 0 ] || fail "$failures check(s) failed"
