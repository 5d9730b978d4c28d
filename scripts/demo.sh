#!/usr/bin/env bash
# The main job: builds the programs (Release), runs each one the way Cargo
# runs a build probe (RUSTC, TARGET and OUT_DIR set, the package folder as
# working directory) and prints what it wrote, then builds the example Cargo
# workspace whose packages use the programs as their build probes.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cmake --workflow --preset release >/dev/null
bin=$root/build/release/bin
workspace=$root/examples/workspace

rustc_cmd=${RUSTC:-rustc}
if command -v "$rustc_cmd" >/dev/null 2>&1; then
  host=$("$rustc_cmd" -vV | sed -n 's/^host: //p')
else
  host=$(uname -m)-unknown-linux-gnu
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo "== each program run directly (RUSTC=$rustc_cmd TARGET=$host)"
for entry in tarn:tarn-probe mirel:mirel-probe mirel_derive:mirel-derive-probe \
             ondra:ondra-probe cavo:cavo-probe lumen-core:lumen-core-probe pellam:pellam-gen; do
  package=${entry%%:*} program=${entry#*:}
  mkdir -p "$out/$package"
  status=0
  lines=$(cd "$workspace/$package" && RUSTC=$rustc_cmd TARGET=$host OUT_DIR=$out/$package \
          "$bin/$program") || status=$?
  echo "-- $program (exit $status)"
  if [ -n "$lines" ]; then printf '%s\n' "$lines"; else echo "(no lines)"; fi
done
echo "-- webgl_exts.rs written by pellam-gen for examples/workspace/pellam:"
cat "$out/pellam/webgl_exts.rs"
echo

echo "== the example workspace built by Cargo"
scripts/cargo_demo.sh
