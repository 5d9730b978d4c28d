#!/usr/bin/env bash
# Builds the example workspace (examples/workspace) with this machine's Cargo:
# every package's build script compiles its program from source through the
# build-probes crate, so none of the programs has to be installed. Prints per
# package the flags that reached its compilation and, for pellam, the
# extensions it embedded. Cargo fetches the cc crate from the crates registry,
# or takes Debian's packaged one offline with PROBE_CARGO_SOURCE=debian.
# Without Cargo, or without the registry when it is needed, it says so and
# builds nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# shellcheck source=scripts/workspace_packages.sh
. scripts/workspace_packages.sh

if ! command -v cargo >/dev/null 2>&1; then
  echo "note: no 'cargo' on PATH; the workspace is not built (Debian: apt-get install cargo)"
  exit 0
fi
echo "cargo:    $(cargo --version)"
echo "compiler: $("$probe_rustc" --version)"
echo "crates:   from $([ "$cargo_source" = debian ] && echo "Debian's packages, offline" || echo "the crates registry")"
unset PROBE_BIN_DIR
installed=()
for package in "${workspace_packages[@]}"; do
  if command -v "${probe_program[$package]}" >/dev/null 2>&1; then installed+=("${probe_program[$package]}"); fi
done
echo "programs installed: ${installed[*]:-none, and none needed}"
target=$root/build/cargo-demo
cargo_args=(--locked "${cargo_source_args[@]}" --manifest-path "$root/examples/workspace/Cargo.toml" --target-dir "$target")
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "building examples/workspace (target directory build/cargo-demo) ..."
start=$SECONDS
if ! cargo build "${cargo_args[@]}" --workspace --examples >"$log" 2>&1; then
  if [ "$cargo_source" = registry ] && ! registry_reachable; then
    echo "note: the workspace is not built: Cargo needs the crates registry for cc; $(offline_hint)"
    exit 0
  fi
  cat "$log"
  fail "cargo build of examples/workspace failed"
fi
echo "built in $((SECONDS - start)) s"
echo
echo "flags that reached each package's compilation:"
for package in "${workspace_packages[@]}"; do
  [ "${probe_kind[$package]}" = generator ] && continue
  flags=$(cargo run -q "${cargo_args[@]}" -p "$package" --example "$(flags_example "$package")" | paste -sd ' ' -)
  printf '  %-13s %s\n' "$package" "${flags:-(none)}"
done
echo
echo "pellam:"
cargo run -q "${cargo_args[@]}" -p pellam --example pellam_extensions | sed '1s/^/  /; 2,$s/^/    /'
