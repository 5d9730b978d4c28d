#!/usr/bin/env bash
# Start-up benchmark of the probes: each is run several hundred times against
# a fast stand-in compiler and compared with the least a program of its kind
# must do (a static C floor), floor and probe in one hyperfine run, started
# without a shell. Prints the median microseconds per run and the ratio to
# the floor. The probes are those of build/release/bin, built with the
# release preset when missing. Needs hyperfine.
# Usage: bench/run.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-500}
# shellcheck source=bench/tools.sh
. bench/tools.sh
need hyperfine hyperfine
for c in fast_rustc floor_spawn floor_static; do
  cc -O2 -static -o "$work/$c" "bench/$c.c"
done

# The probes of the one list of the programs (pellam-gen is no probe).
mapfile -t probes < <(awk '/^[^#]/ && $3 == "probe" { print $2 }' programs/programs.txt)
declare -A path
for probe in "${probes[@]}"; do path[$probe]=$(program_under_test "$probe"); done

export RUSTC=$work/fast_rustc TARGET=x86_64-unknown-linux-gnu OUT_DIR=$work
cd "$work"
printf '%-20s %12s %12s %7s\n' program "floor us" "probe us" ratio
for probe in "${probes[@]}"; do
  case $probe in
    cavo-probe|lumen-core-probe) floor=$work/floor_static ;;
    *) floor=$work/floor_spawn ;;
  esac
  timed "$work/times.csv" -N --warmup 20 --runs "$runs" "$floor" "${path[$probe]}"
  # The median: a busy moment of the machine moves it least.
  awk -F, -v n="$probe" 'NR == 2 {f = $4} NR == 3 {printf "%-20s %12.1f %12.1f %7.3f\n", n, f * 1e6, $4 * 1e6, $4 / f}' \
    "$work/times.csv"
done
