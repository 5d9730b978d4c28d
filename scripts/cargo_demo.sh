#!/usr/bin/env bash
# Builds the example workspace (examples/workspace) with this machine's Cargo,
# every package's build probe being the matching program in build/release/bin
# (or PROBE_BIN_DIR), and prints per package the flags that reached its
# compilation and, for pellam, the extensions it embedded. Without Cargo it
# says so and builds nothing (scripts/demo.sh runs the programs directly).
# The programs must be built first: cmake --workflow --preset release
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# shellcheck source=scripts/workspace_packages.sh
. scripts/workspace_packages.sh

bin=${PROBE_BIN_DIR:-$root/build/release/bin}
case $bin in /*) ;; *) bin=$root/$bin ;; esac
require_programs "$bin" "run: cmake --workflow --preset release"
workspace=$root/examples/workspace

if command -v "$probe_rustc" >/dev/null 2>&1; then
  echo "compiler: $("$probe_rustc" --version)"
else
  echo "note: no '$probe_rustc' on PATH; the version-gated probes will answer nothing"
fi
echo "programs: $bin"

if ! command -v cargo >/dev/null 2>&1; then
  echo "note: no 'cargo' on PATH; the workspace is not built (Debian: apt-get install cargo)"
  exit 0
fi
echo "cargo:    $(cargo --version)"
target=$root/build/release/cargo-target
# The shims do not tell Cargo when a program is rebuilt: start afresh then.
stamp=$target/programs.stamp
if [ ! -f "$stamp" ] || [ -n "$(find "$bin" -newer "$stamp" -type f | head -n 1)" ]; then
  rm -rf "$target"
fi
cargo_args=(--offline --locked --manifest-path "$workspace/Cargo.toml" --target-dir "$target")
export PROBE_BIN_DIR=$bin
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "building examples/workspace (target directory build/release/cargo-target) ..."
cargo build -q "${cargo_args[@]}" --workspace --examples >"$log" 2>&1 \
  || { cat "$log"; fail "cargo build of examples/workspace failed"; }
touch "$stamp"
echo
echo "flags that reached each package's compilation:"
for package in "${workspace_packages[@]}"; do
  [ "$package" = pellam ] && continue
  flags=$(cargo run -q "${cargo_args[@]}" -p "$package" --example "$(flags_example "$package")" | paste -sd ' ' -)
  printf '  %-13s %s\n' "$package" "${flags:-(none)}"
done
echo
echo "pellam:"
cargo run -q "${cargo_args[@]}" -p pellam --example pellam_extensions | sed '1s/^/  /; 2,$s/^/    /'
