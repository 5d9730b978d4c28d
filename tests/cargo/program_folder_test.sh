#!/usr/bin/env bash
# A program folder named like a C library function, and one the program
# list does not name, on a scratch copy of the crate as published.
#
#   program_folder_test.sh SOURCE_ROOT
#
# The copy gets programs/signal/ (a one-flag probe, listed in
# programs/programs.txt and exposed in crate/lib.rs as the others are) and
# programs/unlisted/, whose source does not compile and which the list does
# not name. A package whose build script runs signal_probe must build, its
# build script link and write the probe's flag: the crate compiles the
# folders the list names, and no folder's name renames a call of the C
# library's (`signal()` in probe/program_posix.cc).
#
# The toolchain is CARGO and RUSTC (default: cargo and rustc on PATH). The
# package lives in a temporary folder, removed unless the test fails.
set -euo pipefail
# shellcheck source=tests/cargo/cargo_test_tools.sh
. "$(dirname "${BASH_SOURCE[0]}")/cargo_test_tools.sh"

[ $# -eq 1 ] || fail "usage: $0 SOURCE_ROOT"
root=$(cd "$1" && pwd)
require_cargo
cargo=${CARGO:-cargo}
export RUSTC=$probe_rustc
scratch_folder program-folder

crate=$scratch/build-probes
packed_crate_copy "$root" "$crate"
mkdir -p "$crate/programs/signal" "$crate/programs/unlisted"
cat >"$crate/programs/signal/signal_probe.cc" <<'CC'
#include "probe/probe.h"
#include "programs/entries.h"

namespace {

int signal_probe() {
  probe::emit_directive("cargo:rustc-cfg=signal_seen");
  return 0;
}

}  // namespace

PROBE_ENTRY(signal_probe_main) {
  return probe::run_program("signal-probe", argv, signal_probe);
}
CC
echo '#error "programs/unlisted is not in the program list: never compiled"' >"$crate/programs/unlisted/unlisted.cc"
echo 'signal       signal-probe         probe       signal' >>"$crate/programs/programs.txt"
cat >>"$crate/crate/lib.rs" <<'RUST'

extern "C" {
    #[link_name = versioned!("signal_probe_main")]
    fn signal_probe_main(argv: *const *const c_char) -> c_int;
}

/// Runs `signal-probe`: `signal_seen`, always.
pub fn signal_probe() -> ! {
    run(signal_probe_main)
}
RUST

package=$scratch/adopter
mkdir -p "$package/src"
printf '[package]\nname = "adopter"\nversion = "0.1.0"\nedition = "2021"\npublish = false\n\n[build-dependencies]\nbuild-probes = { path = "../build-probes" }\n' \
  >"$package/Cargo.toml"
printf 'fn main() {\n    build_probes::signal_probe()\n}\n' >"$package/build.rs"
: >"$package/src/lib.rs"
# cc as the example workspace has it; Cargo drops the rest.
cp "$root/examples/workspace/Cargo.lock" "$package/"

log=$scratch/build.log
(cd "$package" && "$cargo" build -v "${cargo_source_args[@]}" --target-dir "$scratch/target") >"$log" 2>&1 \
  || { cat "$log"; fail "a package running the program of the folder 'signal' does not build"; }
output=$(find "$scratch/target/debug/build" -path '*/adopter-*/output' -type f)
[ "$(grep -c . <<<"$output")" -eq 1 ] || fail "expected one build output of the package, found [$output]"
[ "$(cat "$output")" = "cargo:rustc-cfg=signal_seen" ] \
  || fail "the build script of the package wrote [$(cat "$output")], expected [cargo:rustc-cfg=signal_seen]"
listed=$(find "$scratch/target/debug/build" -path '*/build-probes-*/out/build_probes_sources.inc' -type f)
grep -qx '#include "programs/signal/signal_probe.cc"' "$listed" || fail "the unit's list lacks the folder signal: $listed"
! grep -q 'unlisted' "$listed" || fail "the unit's list holds the unlisted folder: $listed"
echo "ok: the folder 'signal' links and its probe ran; the unlisted folder was left out"
