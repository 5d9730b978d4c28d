#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for the given number of seconds
# (default 60), starting from the seed corpus in fuzz/corpus. New corpus
# inputs go to a scratch folder, never into the repository. An input that
# makes a target fail (crash, leak, timeout, out of memory) is kept in
# build/fuzz/artifacts/<target>/ and its path printed; the script then fails.
# Rerun one with: build/fuzz/fuzz/<target>_fuzz <input>
# Usage: scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

# shellcheck source=scripts/tools.sh
. scripts/tools.sh
can_link_fuzzer >/dev/null ||
  { echo "fuzz: clang++ cannot link a libFuzzer target; install with: apt-get install clang libclang-rt-dev" >&2; exit 1; }

cmake --workflow --preset fuzz >/dev/null
kept=$PWD/build/fuzz/artifacts
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=()
for target in build/fuzz/fuzz/*_fuzz; do
  name=$(basename "$target" _fuzz)
  mkdir -p "$scratch/$name/corpus" "$scratch/$name/artifacts"
  if "$target" -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="$scratch/$name/artifacts/" \
       "$scratch/$name/corpus" "fuzz/corpus/$name" 2>"$scratch/$name.log"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$name.log")
    echo "fuzz: $name: $runs executions in ${seconds}s, no failure"
    continue
  fi
  tail -n 40 "$scratch/$name.log"
  failed+=("$name")
  echo "fuzz: $name failed"
  if [ -n "$(ls -A "$scratch/$name/artifacts")" ]; then
    mkdir -p "$kept/$name"
    cp "$scratch/$name/artifacts/"* "$kept/$name/"
    for input in "$scratch/$name/artifacts/"*; do
      echo "fuzz: $name: failing input kept in $kept/$name/$(basename "$input")"
    done
  else
    echo "fuzz: $name: libFuzzer wrote no failing input (see the log above)"
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzz: failed: ${failed[*]}" >&2; exit 1; }
