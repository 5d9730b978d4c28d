#!/usr/bin/env bash
# Builds the example workspace (examples/workspace) with this machine's Cargo,
# every package's build probe being the matching program in build/release/bin
# (or PROBE_BIN_DIR), and prints per package the flags that reached its
# compilation and, for pellam, the extensions it embedded. Without Cargo it
# runs the programs directly the way Cargo would and says so.
# The programs must be built first: cmake --workflow --preset release
# shellcheck disable=SC2086  # the rows of the package table are split on purpose
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

fail() { echo "error: $*" >&2; exit 1; }

bin=${PROBE_BIN_DIR:-$root/build/release/bin}
case $bin in /*) ;; *) bin=$root/$bin ;; esac
# package and its program
packages=(
  "tarn         tarn-probe"
  "mirel        mirel-probe"
  "mirel_derive mirel-derive-probe"
  "ondra        ondra-probe"
  "cavo         cavo-probe"
  "lumen-core   lumen-core-probe"
  "pellam       pellam-gen"
)
for p in "${packages[@]}"; do
  set -- $p
  [ -x "$bin/$2" ] || fail "$bin/$2 is not built; run: cmake --workflow --preset release"
done
workspace=$root/examples/workspace

rustc_cmd=${RUSTC:-rustc}
if command -v "$rustc_cmd" >/dev/null 2>&1; then
  echo "compiler: $("$rustc_cmd" --version)"
  host=$("$rustc_cmd" -vV | sed -n 's/^host: //p')
else
  echo "note: no '$rustc_cmd' on PATH; the version-gated probes will answer nothing"
  host=$(uname -m)-unknown-linux-gnu
fi
echo "programs: $bin"

if command -v cargo >/dev/null 2>&1; then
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
  for p in "${packages[@]}"; do
    set -- $p
    [ "$1" = pellam ] && continue
    flags=$(cargo run -q "${cargo_args[@]}" -p "$1" --example "${1//-/_}_flags" | paste -sd ' ' -)
    printf '  %-13s %s\n' "$1" "${flags:-(none)}"
  done
  echo
  echo "pellam:"
  cargo run -q "${cargo_args[@]}" -p pellam --example pellam_extensions | sed '1s/^/  /; 2,$s/^/    /'
else
  echo "note: no 'cargo' on PATH; running each program directly the way Cargo would"
  echo "      (RUSTC=$rustc_cmd, TARGET=$host, OUT_DIR a scratch directory, working directory the package)"
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
  echo
  echo "flags each program sets:"
  for p in "${packages[@]}"; do
    set -- $p
    mkdir -p "$out/$1"
    lines=$(cd "$workspace/$1" && RUSTC=$rustc_cmd TARGET=$host OUT_DIR=$out/$1 "$bin/$2") \
      || fail "$2 failed for $1"
    [ "$1" = pellam ] && continue
    flags=$(printf '%s\n' "$lines" | sed -n 's/^cargo:rustc-cfg=//p' | paste -sd ' ' -)
    printf '  %-13s %s\n' "$1" "${flags:-(none)}"
  done
  echo
  count=$(grep -c '^&\*include_bytes!(' "$out/pellam/webgl_exts.rs" || true)
  echo "pellam: $count extensions listed in webgl_exts.rs"
fi
