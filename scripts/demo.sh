#!/usr/bin/env bash
# The main job: builds the programs (Release), runs each one the way Cargo
# runs a build probe (RUSTC, TARGET and OUT_DIR set, the package folder as
# working directory) and prints what it wrote, then builds the example Cargo
# workspace whose packages use the programs as their build probes.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/workspace_packages.sh
. scripts/workspace_packages.sh
cmake --workflow --preset release >/dev/null
bin=$PWD/build/release/bin
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo "== each program run directly (RUSTC=$probe_rustc TARGET=$probe_host)"
for package in "${workspace_packages[@]}"; do
  mkdir -p "$out/$package"
  status=0
  lines=$(run_as_cargo "$bin" examples/workspace "$package" "$out/$package") || status=$?
  echo "-- ${probe_program[$package]} (exit $status)"
  if [ -n "$lines" ]; then printf '%s\n' "$lines"; else echo "(no lines)"; fi
done
echo "-- webgl_exts.rs written by pellam-gen for examples/workspace/pellam:"
cat "$out/pellam/webgl_exts.rs"
echo

echo "== the example workspace built by Cargo"
scripts/cargo_demo.sh
