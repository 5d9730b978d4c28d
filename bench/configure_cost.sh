#!/usr/bin/env bash
# What configuring the example packages costs, each step from an empty build
# folder, RUNS times (default 5), taking turns:
#   meson setup   examples/meson, whole
#   meson floor   a Meson project of one Rust library and nothing else
#   meson probes  the probes alone as examples/meson runs them: run_probe.py's
#                 `target` call and its `configure` call per package, on Meson's Python
#   gn gen        examples/gn, whole
#   gn probes     the probes alone as examples/gn runs them: run_probe.py's `gn`
#                 and `depend` calls, on the python3 of PATH, as GN starts it
# Prints the median wall and CPU seconds (user and system, children included)
# of each, the load before and after, and the probes' share of each whole.
#
#   bench/configure_cost.sh
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
root=$PWD
# shellcheck source=scripts/workspace_packages.sh
. scripts/workspace_packages.sh
# shellcheck source=bench/tools.sh
. bench/tools.sh
runs=${RUNS:-5}
for tool in meson gn ninja; do command -v "$tool" >/dev/null 2>&1 || fail "no $tool on PATH"; done
bin=$(dirname "$(program_under_test tarn-probe)")
rustc=$(command -v "$probe_rustc")
# The Python Meson runs on, which its find_installation() gives the block.
meson_python=$(sed -n '1s/^#! *//p' "$(command -v meson)")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/floor"
echo 'pub fn f() {}' >"$work/floor/lib.rs"
printf '%s\n' "project('floor', 'rust')" "static_library('floor', 'lib.rs', rust_crate_type: 'rlib')" \
  >"$work/floor/meson.build"

step_meson_setup() { meson setup "$work/b" "$root/examples/meson" -Dprobe_bin_dir="$bin" >/dev/null; }
step_meson_floor() { meson setup "$work/b" "$work/floor" >/dev/null; }
step_meson_probes() {
  local package
  "$meson_python" examples/build_systems/run_probe.py compiler "$rustc" -C linker=cc >/dev/null
  for package in "${workspace_packages[@]}"; do
    "$meson_python" examples/build_systems/run_probe.py configure "$root/examples/workspace/$package" \
      "$bin/${probe_program[$package]}" "$rustc" "$probe_host" "$work/b/out/$package" >/dev/null
  done
}
step_gn_gen() { gn gen --root=examples/gn "$work/b" --args="probe_bin_dir=\"$bin\" rustc=\"$rustc\"" >/dev/null; }
step_gn_probes() {
  local package arguments=()
  for package in "${workspace_packages[@]}"; do
    arguments+=("$package" "$root/examples/workspace/$package" "$bin/${probe_program[$package]}")
  done
  python3 examples/build_systems/run_probe.py gn "$rustc" "" "$work/b/gen" "${arguments[@]}" >/dev/null
  python3 examples/build_systems/run_probe.py depend
}

steps=(meson_setup meson_floor meson_probes gn_gen gn_probes)
declare -A wall cpu
TIMEFORMAT='%R %U %S'
echo "load before: $(uptime)"
for ((run = 0; run < runs; run++)); do
  for step in "${steps[@]}"; do
    rm -rf "$work/b"
    read -r real user system < <({ time "step_$step" >/dev/null; } 2>&1)
    wall[$step]+="$real "
    cpu[$step]+="$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }') "
  done
done
echo "load after:  $(uptime)"
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo
echo "rustc: $("$rustc" --version); Meson's Python: $meson_python; GN's python3: $(command -v python3)"
echo "medians of $runs runs, seconds"
printf '%-14s %8s %8s\n' step wall cpu
declare -A mw mc
for step in "${steps[@]}"; do
  mw[$step]=$(median "${wall[$step]}") mc[$step]=$(median "${cpu[$step]}")
  printf '%-14s %8.3f %8.3f\n' "${step/_/ }" "${mw[$step]}" "${mc[$step]}"
done
echo
awk -v ps="${mw[meson_probes]}" -v s="${mw[meson_setup]}" -v pc="${mc[meson_probes]}" -v c="${mc[meson_setup]}" \
  'BEGIN { printf "meson: probes / setup  wall %.2f  cpu %.2f\n", ps / s, pc / c }'
awk -v ps="${mw[gn_probes]}" -v s="${mw[gn_gen]}" -v pc="${mc[gn_probes]}" -v c="${mc[gn_gen]}" \
  'BEGIN { printf "gn:    probes / gen    wall %.2f  cpu %.2f\n", ps / s, pc / c }'
awk -v g="${mw[gn_gen]}" -v s="${mw[meson_setup]}" -v gc="${mc[gn_gen]}" -v c="${mc[meson_setup]}" \
  'BEGIN { printf "gn gen / meson setup   wall %.2f  cpu %.2f\n", g / s, gc / c }'
