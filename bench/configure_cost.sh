#!/usr/bin/env bash
# What configuring the example packages costs, each step from an empty build
# folder, RUNS times (default 5):
#   meson setup   examples/meson, whole
#   meson floor   a Meson project of one Rust library and nothing else
#   meson probes  the probes alone as examples/meson runs them: run_probe.py's
#                 `target` call and its `configure` call per package, on Meson's Python
#   gn gen        examples/gn, whole
#   gn probes     the probes alone as examples/gn runs them: run_probe.py's `gn`
#                 and `depend` calls, on the python3 of PATH, as GN starts it
# Prints the median wall seconds and the mean CPU seconds (user and system,
# children included) of each (hyperfine), the load before and after, and the
# probes' share of each whole.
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
need hyperfine hyperfine
for tool in meson gn ninja; do command -v "$tool" >/dev/null 2>&1 || fail "no $tool on PATH"; done
bin=$(dirname "$(program_under_test tarn-probe)")
rustc=$(command -v "$probe_rustc")
# The Python Meson runs on, which its find_installation() gives the block.
meson_python=$(sed -n '1s/^#! *//p' "$(command -v meson)")

mkdir "$work/floor"
echo 'pub fn f() {}' >"$work/floor/lib.rs"
printf '%s\n' "project('floor', 'rust')" "static_library('floor', 'lib.rs', rust_crate_type: 'rlib')" \
  >"$work/floor/meson.build"

# Each step as one command line for hyperfine, in the order of the table.
q() { printf ' %q' "$@"; }
meson_probes=$(q "$meson_python" examples/build_systems/run_probe.py compiler "$rustc" -C linker=cc)
gn_arguments=()
for package in "${workspace_packages[@]}"; do
  meson_probes+=" >/dev/null &&$(q "$meson_python" examples/build_systems/run_probe.py configure \
    "$root/examples/workspace/$package" "$bin/${probe_program[$package]}" "$rustc" "$probe_host" "$work/b/out/$package")"
  gn_arguments+=("$package" "$root/examples/workspace/$package" "$bin/${probe_program[$package]}")
done
steps=(
  -n "meson setup" "$(q meson setup "$work/b" "$root/examples/meson" "-Dprobe_bin_dir=$bin")"
  -n "meson floor" "$(q meson setup "$work/b" "$work/floor")"
  -n "meson probes" "$meson_probes"
  -n "gn gen" "$(q gn gen --root=examples/gn "$work/b" "--args=probe_bin_dir=\"$bin\" rustc=\"$rustc\"")"
  -n "gn probes" "$(q python3 examples/build_systems/run_probe.py gn "$rustc" "" "$work/b/gen" "${gn_arguments[@]}") >/dev/null &&
    $(q python3 examples/build_systems/run_probe.py depend)"
)

echo "load before: $(uptime)"
timed "$work/times.csv" --runs "$runs" --prepare "rm -rf $(q "$work/b")" "${steps[@]}"
echo "load after:  $(uptime)"
echo
echo "rustc: $("$rustc" --version); Meson's Python: $meson_python; GN's python3: $(command -v python3)"
echo "seconds: the median wall time and the mean CPU time (user and system, children included) of $runs runs"
awk -F, 'NR > 1 { wall[$1] = $4; cpu[$1] = $5 + $6; printf "%-14s %8.3f %8.3f\n", $1, $4, $5 + $6 }
  END {
    printf "\nmeson: probes / setup  wall %.2f  cpu %.2f\n", wall["meson probes"] / wall["meson setup"], cpu["meson probes"] / cpu["meson setup"]
    printf "gn:    probes / gen    wall %.2f  cpu %.2f\n", wall["gn probes"] / wall["gn gen"], cpu["gn probes"] / cpu["gn gen"]
    printf "gn gen / meson setup   wall %.2f  cpu %.2f\n", wall["gn gen"] / wall["meson setup"], cpu["gn gen"] / cpu["meson setup"]
  }' "$work/times.csv"
