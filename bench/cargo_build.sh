#!/usr/bin/env bash
# Cold `cargo build`s, side by side, each the best of RUNS (default 3) from an
# empty target folder, in rounds of one run of each (hyperfine), in wall time
# and CPU time (user + sys of Cargo and everything it waited for, less
# sensitive to a loaded machine), the crate compiled as a user's Cargo
# compiles it from the registry, without incremental state:
#
#   the example workspace (cc as its lockfile has it)
#     (a) shim   the build scripts run the installed programs (examples/shim/build.rs)
#     (b) crate  the build scripts compile the programs from source (build-probes)
#     floor      the same crate compiling one empty C++ file through the same
#                calls of cc (bench/floor_build.rs), its calls empty
#   one package alone (tarn, outside the repository: the downstream case, with
#   the newest cc 1.x, as a new package resolves it)
#     (c) plain  a plain-Rust build script that runs `$RUSTC --version` and prints a line
#     (d) crate  its build script one call into build-probes
#     (e) crate  the same with `cc` already built, as in most dependency graphs
#                (`cargo clean -p` of the crate and the package, the rest kept)
#     (g) floor  (e) on the floor's crate
#     cc's own compile: (d) less (e), what compiling cc (and what it needs) adds
#     (f) crate  (e) with HOST_AR=gcc-ar, where there is one: GNU ar loads every
#                plugin of /usr/lib/bfd-plugins at each start (clang's LLVMgold
#                too, where clang is installed), and cc runs it twice
#   the crate's C++ step: the compile command `cc` ran in (d), run again with
#   that compiler and with clang++ when there is one (CPU, mean of RUNS)
#
# with the ratios to (a) and (c) and the targets, which cc each case measured,
# and the machine's load before and after. Then the time of one run of
# tarn-probe: the build script (C++ at -O0) against the installed program
# (Release). CARGO and RUSTC choose the toolchain (default: cargo and rustc on
# PATH). Needs hyperfine.
#
#   bench/cargo_build.sh
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
root=$PWD
# shellcheck source=scripts/workspace_packages.sh
. scripts/workspace_packages.sh
# shellcheck source=bench/tools.sh
. bench/tools.sh
runs=${RUNS:-3}
cargo=${CARGO:-cargo}
command -v "$cargo" >/dev/null 2>&1 || fail "no $cargo on PATH"
need hyperfine hyperfine
bin=$(dirname "$(program_under_test tarn-probe)")

shim_workspace examples/workspace "$work/shim"
# The floor: the crate's manifest with a build script that compiles one empty
# file and calls that do nothing, the workspace beside it as in the project.
mkdir -p "$work/floor/crate" "$work/floor/examples"
cp Cargo.toml LICENSE-APACHE LICENSE-MIT "$work/floor/"
cp crate/README.md "$work/floor/crate/"
: >"$work/floor/crate/empty.cc"
cp bench/floor_build.rs "$work/floor/crate/build.rs"
{
  echo '//! The calls, doing nothing but what the packages need to compile.'
  for package in "${workspace_packages[@]}"; do
    name=${probe_program[$package]//-/_}
    body=''
    if [ "${probe_kind[$package]}" = generator ]; then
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
for variant in alone plain alone-floor; do
  mkdir -p "$work/$variant"
  cp -R examples/workspace/tarn/src "$work/$variant/"
  sed "s|^build-probes = { path = .*|build-probes = { path = \"$root\" }|" \
    examples/workspace/tarn/Cargo.toml >"$work/$variant/Cargo.toml"
done
echo 'fn main() { build_probes::tarn_probe() }' >"$work/alone/build.rs"
cp "$work/alone/build.rs" "$work/alone-floor/"
sed -i "s|^build-probes = { path = .*|build-probes = { path = \"$work/floor\" }|" "$work/alone-floor/Cargo.toml"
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
cp "$work/alone/Cargo.lock" "$work/alone-floor/"

# Each build as hyperfine runs it: in its folder, into its target folder,
# which its preparation empties, its output into a log. Newer cc logs its
# commands only when asked to, older cc always, and the C++ step needs them.
export PROBE_BIN_DIR=$bin CC_ENABLE_DEBUG_OUTPUT=1
builds=(shim crate floor plain alone kept keptfloor)
declare -A build_dir=([shim]=$work/shim [crate]=$root/examples/workspace
  [floor]=$work/floor/examples/workspace [plain]=$work/plain [alone]=$work/alone [kept]=$work/alone
  [keptfloor]=$work/alone-floor
  [gccar]=$work/alone)
! command -v gcc-ar >/dev/null 2>&1 || builds+=(gccar)
# The crate as a user's Cargo builds it from the registry: without the
# incremental state it keeps for a path dependency such as this one here,
# which costs its build script's and library's compiles a third more CPU.
workspace=$(printf ' %q' --locked "${cargo_source_args[@]}" --config profile.dev.package.build-probes.incremental=false)
build_command() { # NAME
  local args=$workspace env=''
  [ "$1" != shim ] && [ "$1" != plain ] || args=''
  [ "$1" != gccar ] || env='HOST_AR=gcc-ar '
  printf 'cd %q && %s%q build -q --target-dir %q%s >%q 2>&1' "${build_dir[$1]}" "$env" "$cargo" \
    "$work/target-$1" "$args" "$work/$1.log"
}
hyperfine_args=()
for name in "${builds[@]}"; do
  if [ "$name" = kept ] || [ "$name" = gccar ] || [ "$name" = keptfloor ]; then
    # cc and everything else kept, as in most dependency graphs.
    prepare=$(printf 'cd %q && %q clean -q -p build-probes -p tarn --target-dir %q%s' \
      "${build_dir[$name]}" "$cargo" "$work/target-$name" "$workspace")
  else
    prepare="rm -rf $(printf %q "$work/target-$name")"
  fi
  hyperfine_args+=(--prepare "$prepare" -n "$name" "$(build_command "$name")")
done
# The C++ step: the compile command cc logged in (d), as sh reads it.
cxx_command() {
  local log
  log=$(find "$work/target-alone/debug/build" -path '*/build-probes-*/output' -type f)
  sed -n 's/^running: \(".*" "-c" ".*\.cc"\)$/\1/p' "$log" | head -n 1 | grep . ||
    fail "no compile command in $log"
}

echo "cargo: $("$cargo" --version); C++: $(c++ --version | head -n 1)"
echo "cc measured: $(locked_version examples/workspace/Cargo.lock cc) in the workspace (its lockfile)," \
  "$(locked_version "$work/alone/Cargo.lock" cc) in the one package (the newest cc 1.x resolved)"
echo "load before: $(cat /proc/loadavg)"
echo "ar loads at each start: $(ls /usr/lib/bfd-plugins 2>/dev/null | paste -sd ' ' - | grep . || echo 'no plugin')"
for name in kept keptfloor gccar; do
  [[ " ${builds[*]} " != *" $name "* ]] || bash -c "$(build_command "$name")" ||
    { cat "$work/$name.log" >&2; fail "cargo build ($name) failed"; }
done
# Rounds of one run of each build, so that a busy moment of the machine slows
# no build alone; the best wall and the best CPU time (user + sys of Cargo and
# everything it waited for) of each build.
for ((round = 0; round < runs; round++)); do
  timed "$work/round.csv" --runs 1 "${hyperfine_args[@]}" ||
    { tail -n 20 "$work"/*.log >&2; fail "a cargo build failed"; }
  tail -n +2 "$work/round.csv" >>"$work/rounds.csv"
done
cxx=$(cxx_command)
# The compiler cc chose, and clang++ with the same arguments when there is one.
compiler=${cxx%% *}
cxx_args=(-n "${compiler//\"/}" "$cxx >/dev/null 2>&1")
if [ "$compiler" != '"clang++"' ] && command -v clang++ >/dev/null 2>&1; then
  cxx_args+=(-n clang++ "clang++ ${cxx#* } >/dev/null 2>&1")
fi
timed "$work/cxx.csv" --runs "$runs" "${cxx_args[@]}"
echo "load after:  $(cat /proc/loadavg)"

row() { # LABEL NAME BASE TARGET: the best wall and CPU of NAME's rounds, and their ratios to BASE's
  awk -F, -v l="$1" -v n="$2" -v b="$3" -v t="$4" '
    { c = $5 + $6; if (!($1 in w) || $2 < w[$1]) w[$1] = $2; if (!($1 in u) || c < u[$1]) u[$1] = c }
    END { if (n in w) printf "%-48s %6.2f %6.2f %7.2f %7.2f  %s\n", l, w[n], u[n], w[n] / w[b], u[n] / u[b], t }' \
    "$work/rounds.csv"
}
echo
printf '%-48s %6s %6s %7s %7s  %s\n' "cold cargo build, best of $runs" wall cpu "wall x" "cpu x" target
row "workspace: (a) shim, installed programs" shim shim ""
row "workspace: (b) crate, programs from source" crate shim "b/a <= 1.8"
row "workspace: floor, crate compiling an empty file" floor shim ""
row "one package: (c) plain-Rust build script" plain plain ""
row "one package: (d) crate" alone plain ""
row "one package: (e) crate, cc already built" kept plain "e/c <= 2"
row "one package: (f) = (e) with HOST_AR=gcc-ar" gccar plain ""
row "one package: (g) floor, cc already built" keptfloor plain ""
row "one package: (e) against its floor (g)" kept keptfloor "e/g <= 1.15"
row "workspace: (b) against its floor" crate floor "<= 1.1 wall, cpu"
# cc's own compile: what a cold build of the one package spends beyond the
# same build with cc kept.
awk -F, '{ c = $5 + $6; if (!($1 in w) || $2 < w[$1]) w[$1] = $2; if (!($1 in u) || c < u[$1]) u[$1] = c }
  END { if ("alone" in w && "kept" in w) printf "%-48s %6.2f %6.2f\n", "one package: cc'"'"'s own compile, (d) less (e)", w["alone"] - w["kept"], u["alone"] - u["kept"] }' \
  "$work/rounds.csv"
# The compile's targets: 0.10 s with GCC, 0.08 s with Clang.
tail -n +2 "$work/cxx.csv" | while IFS=, read -r compiler _ _ _ user system _; do
  case $compiler in *clang*) goal='<= 0.08 s cpu' ;; *) goal='<= 0.10 s cpu' ;; esac
  awk -v l="the crate's C++ step, $compiler (mean of $runs)" -v u="$user" -v s="$system" -v g="$goal" \
    'BEGIN{printf "%-48s %6s %6.2f %7s %7s  %s\n", l, "", u + s, "", "", g}'
done

# One run of each tarn-probe against a fast stand-in compiler: the median of
# 300, which a busy moment of the machine moves least.
gcc -O2 -static -o "$work/fast_rustc" bench/fast_rustc.c
script=$(find "$work/target-crate/debug/build" -path '*/tarn-[0-9a-f]*/build-script-build' -type f)
RUSTC=$work/fast_rustc timed "$work/run.csv" -N --warmup 20 --runs 300 \
  -n installed "$bin/tarn-probe" -n script "$script"
echo
printf '%-40s %8s %8s\n' "one run of tarn-probe, median of 300" "us" "ratio"
tail -n +2 "$work/run.csv" | awk -F, 'NR == 1 {base = $4}
  {label = ($1 == "installed") ? "installed program (Release, static)" : "build script (-O0, dynamic)"
   printf "%-40s %8.1f %8.3f\n", label, $4 * 1e6, $4 / base}'
