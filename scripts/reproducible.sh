#!/usr/bin/env bash
# Checks that the release archives are reproducible: clones the current
# commit into two folders of different names and depths and runs
# scripts/dist.sh in each, one after the other, the second under another
# umask and time zone; their SHA256SUMS and archives must be identical. The
# first run's archives are then kept in build/dist.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "reproducible: note: uncommitted changes are not part of the check, which builds commit $(git rev-parse --short HEAD)"
fi
commit=$(git rev-parse HEAD)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

first=$scratch/one/cargo-probes
second=$scratch/two/some/other/folder
for clone in "$first" "$second"; do
  git clone -q --no-checkout "$PWD" "$clone"
  git -C "$clone" checkout -q --detach "$commit"
done

echo "reproducible: first run in $first"
(cd "$first" && umask 022 && TZ=UTC scripts/dist.sh)
echo "reproducible: second run in $second"
(cd "$second" && umask 077 && TZ=Pacific/Kiritimati scripts/dist.sh)

if ! cmp "$first/build/dist/SHA256SUMS" "$second/build/dist/SHA256SUMS"; then
  diff "$first/build/dist/SHA256SUMS" "$second/build/dist/SHA256SUMS" >&2 || true
  echo "reproducible: the two runs built different archives" >&2
  exit 1
fi
while read -r _ archive; do
  cmp "$first/build/dist/$archive" "$second/build/dist/$archive"
done <"$first/build/dist/SHA256SUMS"

rm -rf build/dist
mkdir -p build
cp -r "$first/build/dist" build/dist
echo "reproducible: both runs built the same archives, kept in build/dist"
