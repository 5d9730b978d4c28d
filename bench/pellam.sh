#!/usr/bin/env bash
# Times pellam-gen against bench/pellam_floor.c, the least work its job takes,
# on registries of 10,000 and 100,000 extension folders, and measures both
# programs' peak memory at each size.
#
#   bench/pellam.sh [PELLAM_GEN]
#
# PELLAM_GEN defaults to build/release/bin/pellam-gen, built with
# `cmake --workflow --preset release` when missing. Wall time: bench/loop.c
# runs each program RUNS times in a row (default 5) and gives the mean per
# run; the best of three such rounds counts, floor and pellam-gen taking
# turns (bench/measure.sh). Peak memory: the maximum resident set size that
# /usr/bin/time -f %M reports (Debian's time), the largest of five runs.
# Targets: a wall-time ratio within 1.20 and the same peak memory at both sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time is missing; install Debian's time" >&2; exit 1; }

# shellcheck source=bench/measure.sh
. bench/measure.sh
gen=$(program_under_test pellam-gen "$@")
runs=${RUNS:-5}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build_loop "$work"
# Linked statically like pellam-gen, so start-up costs the same.
floor=$work/pellam-floor
cc -O2 -static -o "$floor" bench/pellam_floor.c

# Peak resident memory of `$1` in KiB: the largest of five runs, as the count
# of the program's own mapped pages varies by some 100 KiB from run to run.
peak_kib() {
  for _ in 1 2 3 4 5; do /usr/bin/time -f %M "$1" 2>&1 >/dev/null | tail -n 1; done | sort -n | tail -n 1
}

echo "pellam-gen: $gen"
echo "floor:      bench/pellam_floor.c"
echo "wall time:  mean per run of $runs runs in a row, best of 3 rounds taking turns with the floor"
echo "memory:     largest of 5 runs, /usr/bin/time -f %M (maximum resident set size)"
echo
printf '%-9s %12s %12s %7s %14s %14s\n' entries "gen ms" "floor ms" ratio "gen peak KiB" "floor peak KiB"

for entries in 10000 100000; do
  package=$work/package-$entries
  registry=$package/api_webgl/extensions
  mkdir -p "$registry" "$package/out"
  seq -f "$registry/EXT_%06g" 1 "$entries" | xargs mkdir
  seq -f "$registry/EXT_%06g/extension.xml" 1 "$entries" | xargs touch

  export OUT_DIR=$package/out
  pushd "$package" >/dev/null
  # Both must write the same manifest for the comparison to mean anything.
  "$gen"
  cp out/webgl_exts.rs "$work/gen.rs"
  "$floor"
  cmp -s out/webgl_exts.rs "$work/gen.rs" || { echo "floor and pellam-gen disagree" >&2; exit 1; }
  read -r floor_us gen_us < <(best_of_three "$work/loop" "$runs" "$floor" "$gen")
  gen_kib=$(peak_kib "$gen")
  floor_kib=$(peak_kib "$floor")
  popd >/dev/null
  awk -v n="$entries" -v g="$gen_us" -v f="$floor_us" -v gk="$gen_kib" -v fk="$floor_kib" \
    'BEGIN { printf "%-9d %12.2f %12.2f %7.3f %14s %14s\n", n, g / 1000, f / 1000, g / f, gk, fk }'
  rm -rf "$package"
done
