#!/usr/bin/env bash
# Cold `cargo build` of the example workspace, side by side:
#   (a) shim   the build scripts run the installed programs (examples/shim/build.rs)
#   (b) crate  the build scripts compile the programs from source (build-probes)
#   floor      the same crate compiling one empty C++ file, its calls empty
# Each is the best of RUNS (default 3) builds from an empty target folder,
# taking turns. Prints the wall times and the ratios b/a and floor/a, then the
# time of one run of tarn-probe: the build script (C++ at the build profile's
# -O0) against the installed program (Release).
#
#   bench/cargo_build.sh
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
root=$PWD
# shellcheck source=scripts/workspace_packages.sh
. scripts/workspace_packages.sh
# shellcheck source=bench/measure.sh
. bench/measure.sh
runs=${RUNS:-3}
command -v cargo >/dev/null 2>&1 || fail "no cargo on PATH"
bin=$(dirname "$(program_under_test tarn-probe)")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shim_workspace examples/workspace "$work/shim"
# The floor: the crate's manifest with a build script that compiles one empty
# file and calls that do nothing, the workspace beside it as in the project.
mkdir -p "$work/floor/crate" "$work/floor/examples"
cp Cargo.toml LICENSE-APACHE LICENSE-MIT "$work/floor/"
cp crate/README.md "$work/floor/crate/"
: >"$work/floor/crate/empty.cc"
cat >"$work/floor/crate/build.rs" <<'RUST'
fn main() {
    cc::Build::new().cpp(true).file("crate/empty.cc").compile("build_probes");
}
RUST
{
  echo '//! The calls, doing nothing but what the packages need to compile.'
  for package in "${workspace_packages[@]}"; do
    name=${probe_program[$package]//-/_}
    body=''
    if [ "$package" = pellam ]; then
      body='    let out = std::env::var_os("OUT_DIR").unwrap();
    std::fs::write(std::path::Path::new(&out).join("webgl_exts.rs"), "&[]").unwrap();
'
    fi
    printf '/// Nothing.\npub fn %s() -> ! {\n%s    std::process::exit(0)\n}\n' "$name" "$body"
  done
} >"$work/floor/crate/lib.rs"
cp -R examples/workspace "$work/floor/examples/workspace"
rm -rf "$work/floor/examples/workspace/target"

cold_build() { # NAME WORKSPACE_DIR [ARGS...]
  local name=$1 dir=$2 start
  shift 2
  rm -rf "$work/target-$name"
  start=$(date +%s.%N)
  (cd "$dir" && cargo build -q --workspace --target-dir "$work/target-$name" "$@") >"$work/$name.log" 2>&1 \
    || { cat "$work/$name.log" >&2; fail "cargo build ($name) failed"; }
  awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN{printf "%.2f\n", e - s}'
}
best() { awk -v a="$1" -v b="${2:-1e12}" 'BEGIN{print (a<b)?a:b}'; }

echo "cargo: $(cargo --version); C++: $(c++ --version | head -n 1)"
a='' b='' f=''
for _ in $(seq "$runs"); do
  a=$(best "$(PROBE_BIN_DIR=$bin cold_build shim "$work/shim")" "$a")
  b=$(best "$(cold_build crate "$root/examples/workspace" --locked "${cargo_source_args[@]}")" "$b")
  f=$(best "$(cold_build floor "$work/floor/examples/workspace" --locked "${cargo_source_args[@]}")" "$f")
done
if [ -z "$a" ] || [ -z "$b" ] || [ -z "$f" ]; then fail "a build failed"; fi
printf '%-40s %8s %8s\n' "cold cargo build of examples/workspace" seconds "ratio"
printf '%-40s %8.2f %8.3f\n' "(a) shim, installed programs" "$a" 1
printf '%-40s %8.2f %8.3f\n' "(b) crate, programs from source" "$b" "$(awk -v x="$b" -v y="$a" 'BEGIN{print x/y}')"
printf '%-40s %8.2f %8.3f\n' "floor: crate compiling one empty file" "$f" "$(awk -v x="$f" -v y="$a" 'BEGIN{print x/y}')"

# One run of each tarn-probe against a fast stand-in compiler.
gcc -O2 -static -o "$work/fast_rustc" bench/fast_rustc.c
build_tools "$work"
script=$(find "$work/target-crate/debug/build" -path '*/tarn-[0-9a-f]*/build-script-build' -type f)
export RUSTC=$work/fast_rustc
read -r installed built < <(best_of_three "$work/loop" 300 "$bin/tarn-probe" "$script")
echo
printf '%-40s %8s %8s\n' "one run of tarn-probe" "us" "ratio"
printf '%-40s %8.1f %8.3f\n' "installed program (Release, static)" "$installed" 1
printf '%-40s %8.1f %8.3f\n' "build script (-O0, dynamic)" "$built" "$(awk -v x="$built" -v y="$installed" 'BEGIN{print x/y}')"
