#!/usr/bin/env bash
# The crate's build script's own compile (rustc compiling crate/build.rs with
# cc as its dependency, as Cargo runs it for a package from the registry:
# without incremental state) against two build scripts holding only cc:
#
#   bare   cc::Build::new().cpp(true).file(..).compile(..): the least use of cc
#   floor  the crate's calls of cc alone (bench/floor_build.rs, the floor of
#          bench/cargo_build.sh)
#
# Each is compiled RUNS times (default 5), in rounds of one of each; the best
# CPU time (perf's task-clock of rustc and the linker it runs), and once the
# instructions under callgrind (rustc and its children), with the ratios to
# both. cc is the lockfile's of examples/workspace. CARGO and RUSTC choose the
# toolchain (default: cargo and rustc on PATH); CRATE_BUILD_RS another build
# script of the crate's to measure (an older one, say). Needs perf and valgrind.
#
#   bench/build_script_compile.sh
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
root=$PWD
# shellcheck source=scripts/workspace_packages.sh
. scripts/workspace_packages.sh
# shellcheck source=bench/tools.sh
. bench/tools.sh
runs=${RUNS:-5}
cargo=${CARGO:-cargo}
command -v "$cargo" >/dev/null 2>&1 || fail "no $cargo on PATH"
need perf linux-perf
need valgrind valgrind

# A package with the crate, built once: its log has the command Cargo ran.
mkdir -p "$work/package/src"
printf '[package]\nname = "adopter"\nversion = "0.1.0"\nedition = "2021"\npublish = false\n\n[build-dependencies]\nbuild-probes = { path = "%s" }\n' \
  "$root" >"$work/package/Cargo.toml"
echo 'fn main() { build_probes::tarn_probe() }' >"$work/package/build.rs"
: >"$work/package/src/lib.rs"
cp examples/workspace/Cargo.lock "$work/package/"
(cd "$work/package" && "$cargo" build -v "${cargo_source_args[@]}" --target-dir "$work/target") \
  >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; fail "cargo build failed"; }
command=$(sed -n "s|^ *Running \`\(.*--crate-name build_script_build .*$root/crate/build.rs .*\)\`$|\1|p" "$work/build.log" | head -n 1)
[ -n "$command" ] || fail "no compile of crate/build.rs in $work/build.log"
# As a registry package: no incremental state; each into a folder of its own.
command=$(sed 's| -C incremental=[^ ]*||; s| --out-dir [^ ]*| --out-dir "$out"|; s| --error-format=json[^ ]*||; s| --json=[^ ]*||' <<<"$command")

cat >"$work/bare.rs" <<'RUST'
fn main() {
    cc::Build::new().cpp(true).file("crate/empty.cc").compile("build_probes");
}
RUST
declare -A source=([crate]=${CRATE_BUILD_RS:-$root/crate/build.rs} [floor]=$root/bench/floor_build.rs [bare]=$work/bare.rs)
names=(crate floor bare)
export CARGO_PKG_VERSION_MAJOR=0 CARGO_PKG_VERSION_MINOR=1 CARGO_PKG_VERSION_PATCH=0
compile() { # NAME [WRAPPER...]
  local name=$1 out=$work/out-$1
  shift
  rm -rf "$out" && mkdir -p "$out"
  eval "$* ${command/$root\/crate\/build.rs/$(printf %q "${source[$name]}")}" >/dev/null 2>&1
}
declare -A best=() instructions=()
for ((round = 0; round < runs; round++)); do
  for name in "${names[@]}"; do
    ms=$(compile "$name" perf stat -x, -e task-clock -o "$work/perf.csv" && awk -F, '$3 == "task-clock" { print $1 }' "$work/perf.csv") \
      || fail "compiling ${source[$name]} failed"
    if [ -z "${best[$name]:-}" ] || awk -v a="$ms" -v b="${best[$name]}" 'BEGIN { exit !(a < b) }'; then best[$name]=$ms; fi
  done
done
for name in "${names[@]}"; do
  rm -f "$work"/callgrind.*
  compile "$name" valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$work/callgrind.%p" \
    || fail "compiling ${source[$name]} under callgrind failed"
  instructions[$name]=$(cat "$work"/callgrind.* | awk '/^summary:/ { s += $2 } END { print s }')
done

echo "rustc: $("${RUSTC:-rustc}" --version); cc: $(locked_version examples/workspace/Cargo.lock cc)"
printf '%-44s %8s %10s %8s %8s  %s\n' "build script's compile" "cpu ms" "instr. M" "x floor" "x bare" target
for name in "${names[@]}"; do
  awk -v l="$name: ${source[$name]#"$root/"}" -v c="${best[$name]}" -v i="${instructions[$name]}" \
      -v fc="${best[floor]}" -v fi="${instructions[floor]}" -v bc="${best[bare]}" -v bi="${instructions[bare]}" \
      -v t="$([ "$name" = crate ] && echo 'cpu x floor <= 1.2')" \
      'BEGIN { printf "%-44s %8.1f %10.1f %8.2f %8.2f  %s\n", l, c, i / 1e6, c / fc, c / bc, t;
               printf "%-44s %8s %10s %8.2f %8.2f\n", "", "", "(instr.)", i / fi, i / bi }'
done
