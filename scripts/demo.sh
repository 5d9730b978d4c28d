#!/usr/bin/env bash
# The main job: builds the example Cargo workspace, whose packages'
# build scripts compile and run their programs from source through the
# build-probes crate, and prints what reached each package. Then builds the
# same programs as standalone executables (Release), for build systems that
# run programs rather than build scripts, and runs each the way Cargo would
# (RUSTC, TARGET and OUT_DIR set, the package folder as working directory).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/workspace_packages.sh
. scripts/workspace_packages.sh

echo "== the example workspace built by Cargo, nothing installed"
scripts/cargo_demo.sh
echo

cmake --workflow --preset release >/dev/null
bin=$PWD/build/release/bin
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "== the standalone programs in build/release/bin, each run directly (RUSTC=$probe_rustc TARGET=$probe_host)"
for package in "${workspace_packages[@]}"; do
  mkdir -p "$out/$package"
  status=0
  lines=$(run_as_cargo "$bin" examples/workspace "$package" "$out/$package") || status=$?
  echo "-- ${probe_program[$package]} (exit $status)"
  if [ -n "$lines" ]; then printf '%s\n' "$lines"; else echo "(no lines)"; fi
done
echo "-- webgl_exts.rs written by pellam-gen for examples/workspace/pellam:"
cat "$out/pellam/webgl_exts.rs"
