#!/usr/bin/env bash
# Builds the programs (Release) and runs each probe the way Cargo runs a
# package's build probe: RUSTC, TARGET and OUT_DIR set, the package root as
# working directory. Prints every program's lines and exit status.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset release >/dev/null
bin=build/release/bin

rustc_cmd=${RUSTC:-rustc}
if ! command -v "$rustc_cmd" >/dev/null 2>&1; then
  echo "note: no '$rustc_cmd' on PATH; the version-gated probes will answer nothing"
  host=x86_64-unknown-linux-gnu
else
  echo "compiler: $("$rustc_cmd" --version)"
  host=$("$rustc_cmd" -vV | sed -n 's/^host: //p')
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out"
echo "target:   $host"
echo

for program in "$bin"/*-probe; do
  name=$(basename "$program")
  status=0
  output=$(cd "$work" && RUSTC="$rustc_cmd" TARGET="$host" OUT_DIR="$work/out" "$OLDPWD/$program") || status=$?
  echo "== $name (exit $status)"
  if [ -n "$output" ]; then printf '%s\n' "$output"; else echo "(no lines)"; fi
done
