#!/usr/bin/env bash
# Checks that the release archives are reproducible: runs scripts/dist.sh
# here, where it packs the trees the cross legs built and tested, and in a
# fresh clone of the same commit in a folder of another name and depth,
# under another umask and time zone, which builds every platform's programs
# anew; their SHA256SUMS and archives must be identical. This checkout's
# archives stay in build/dist.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "reproducible: uncommitted changes here, which a clone would not have; commit them first" >&2
  exit 1
fi
commit=$(git rev-parse HEAD)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

other=$scratch/some/other/folder
git clone -q --no-checkout "$PWD" "$other"
git -C "$other" checkout -q --detach "$commit"

echo "reproducible: first run in $PWD"
(umask 022 && TZ=UTC scripts/dist.sh)
echo "reproducible: second run in $other"
(cd "$other" && umask 077 && TZ=Pacific/Kiritimati scripts/dist.sh)

if ! cmp build/dist/SHA256SUMS "$other/build/dist/SHA256SUMS"; then
  diff build/dist/SHA256SUMS "$other/build/dist/SHA256SUMS" >&2 || true
  echo "reproducible: the two runs built different archives" >&2
  exit 1
fi
while read -r _ archive; do
  cmp "build/dist/$archive" "$other/build/dist/$archive"
done <build/dist/SHA256SUMS
echo "reproducible: both runs built the same archives, kept in build/dist"
