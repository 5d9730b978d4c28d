#!/usr/bin/env bash
# Cold `cargo build`s, side by side, each the best of RUNS (default 3) from an
# empty target folder, taking turns, in wall time and CPU time (user + sys of
# Cargo and everything it waited for, less sensitive to a loaded machine):
#
#   the example workspace
#     (a) shim   the build scripts run the installed programs (examples/shim/build.rs)
#     (b) crate  the build scripts compile the programs from source (build-probes)
#     floor      the same crate compiling one empty C++ file, its calls empty
#   one package alone (tarn, outside the repository: the downstream case)
#     (c) plain  a plain-Rust build script that runs `$RUSTC --version` and prints a line
#     (d) crate  its build script one call into build-probes
#     (e) crate  the same with `cc` already built, as in most dependency graphs
#                (`cargo clean -p` of the crate and the package, the rest kept)
#   the crate's C++ step: the compile command `cc` ran in (d), run again (CPU)
#
# with the ratios b/a, d/c, e/c and their targets, and the machine's load
# before and after. Then the time of one run of tarn-probe: the build script
# (C++ at the build profile's -O0) against the installed program (Release).
# CARGO and RUSTC choose the toolchain (default: cargo and rustc on PATH).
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
cargo=${CARGO:-cargo}
command -v "$cargo" >/dev/null 2>&1 || fail "no $cargo on PATH"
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

# One package alone, outside the repository: tarn with the crate, and tarn
# with a plain-Rust build script doing the least a version probe does.
for variant in alone plain; do
  mkdir -p "$work/$variant"
  cp -R examples/workspace/tarn/src "$work/$variant/"
  sed "s|^build-probes = { path = .*|build-probes = { path = \"$root\" }|" \
    examples/workspace/tarn/Cargo.toml >"$work/$variant/Cargo.toml"
done
echo 'fn main() { build_probes::tarn_probe() }' >"$work/alone/build.rs"
sed -i '/^\[build-dependencies\]$/,/^$/d' "$work/plain/Cargo.toml"
cat >"$work/plain/build.rs" <<'RUST'
use std::process::Command;

fn main() {
    let rustc = std::env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let version = Command::new(rustc).arg("--version").output().expect("rustc --version");
    if String::from_utf8_lossy(&version.stdout).contains("nightly") {
        println!("cargo:rustc-cfg=tarn_disable_nightly_tests");
    }
    println!("cargo:rerun-if-changed=build.rs");
}
RUST
(cd "$work/alone" && "$cargo" generate-lockfile -q "${cargo_source_args[@]}")

TIMEFORMAT='%R %U %S'
# Prints "WALL CPU" of `cargo build` in DIR into the target folder NAME,
# emptied first unless KEEP is 1.
timed_build() { # NAME KEEP DIR [ARGS...]
  local name=$1 keep=$2 dir=$3 times
  shift 3
  [ "$keep" = 1 ] || rm -rf "$work/target-$name"
  # The redirection inside: one on the timed command would take its report too.
  times=$({ time (cd "$dir" && "$cargo" build -q --target-dir "$work/target-$name" "$@" \
    >"$work/$name.log" 2>&1); } 2>&1) || { cat "$work/$name.log" >&2; fail "cargo build ($name) failed"; }
  awk '{printf "%.2f %.2f\n", $1, $2 + $3}' <<<"$times"
}
# The smaller of the pairs "WALL CPU" A and B, each figure on its own.
best() { awk -v a="$1" -v b="${2:-1e12 1e12}" 'BEGIN{split(a, x); split(b, y)
  printf "%.2f %.2f\n", (x[1] < y[1]) ? x[1] : y[1], (x[2] < y[2]) ? x[2] : y[2]}'; }
# The compile command cc logged in target folder NAME, run again: its CPU time.
cxx_step() { # NAME
  local log command times
  log=$(find "$work/target-$1/debug/build" -path '*/build-probes-*/output' -type f)
  command=$(sed -n 's/^running: \(".*" "-c" ".*\.cc"\)$/\1/p' "$log" | head -n 1)
  [ -n "$command" ] || fail "no compile command in $log"
  # The same object again: its arguments are quoted as sh reads them.
  times=$({ time sh -c "$command >/dev/null 2>&1"; } 2>&1) || fail "$command failed"
  awk '{printf "%.2f\n", $2 + $3}' <<<"$times"
}

workspace=(--locked "${cargo_source_args[@]}")
echo "cargo: $("$cargo" --version); C++: $(c++ --version | head -n 1)"
echo "load before: $(uptime | sed 's/.*load average/load average/')"
a='' b='' f='' c='' d='' e='' cpu=''
for _ in $(seq "$runs"); do
  a=$(best "$(PROBE_BIN_DIR=$bin timed_build shim 0 "$work/shim")" "$a")
  b=$(best "$(timed_build crate 0 "$root/examples/workspace" "${workspace[@]}")" "$b")
  f=$(best "$(timed_build floor 0 "$work/floor/examples/workspace" "${workspace[@]}")" "$f")
  c=$(best "$(timed_build plain 0 "$work/plain")" "$c")
  d=$(best "$(timed_build alone 0 "$work/alone" "${workspace[@]}")" "$d")
  step=$(cxx_step alone)
  cpu=$(awk -v a="$step" -v b="${cpu:-1e12}" 'BEGIN{printf "%.2f\n", (a < b) ? a : b}')
  (cd "$work/alone" && "$cargo" clean -q -p build-probes -p tarn --target-dir "$work/target-alone" \
    "${cargo_source_args[@]}")
  e=$(best "$(timed_build alone 1 "$work/alone" "${workspace[@]}")" "$e")
done
echo "load after:  $(uptime | sed 's/.*load average/load average/')"

ratio() { awk -v x="$1" -v y="$2" 'BEGIN{printf "%.2f", x / y}'; }
row() { # LABEL "WALL CPU" BASE TARGET
  local wall cpu_time
  read -r wall cpu_time <<<"$2"
  read -r base_wall base_cpu <<<"$3"
  printf '%-48s %6.2f %6.2f %7s %7s  %s\n' "$1" "$wall" "$cpu_time" \
    "$(ratio "$wall" "$base_wall")" "$(ratio "$cpu_time" "$base_cpu")" "$4"
}
echo
printf '%-48s %6s %6s %7s %7s  %s\n' "cold cargo build, best of $runs" wall cpu "wall x" "cpu x" target
row "workspace: (a) shim, installed programs" "$a" "$a" ""
row "workspace: (b) crate, programs from source" "$b" "$a" "b/a <= 1.8"
row "workspace: floor, crate compiling an empty file" "$f" "$a" ""
row "one package: (c) plain-Rust build script" "$c" "$c" ""
row "one package: (d) crate" "$d" "$c" "d/c <= 4"
row "one package: (e) crate, cc already built" "$e" "$c" ""
printf '%-48s %6s %6.2f %7s %7s  %s\n' "the crate's C++ step (cc's command)" "" "$cpu" "" "" "<= 0.40 s cpu"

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
