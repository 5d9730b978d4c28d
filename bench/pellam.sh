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
# turns (bench/measure.sh). Peak memory: the largest maximum resident set
# size of five runs (bench/peak_rss.c, through bench/measure.sh).
# Targets: a wall-time ratio within 1.20 and the same peak memory at both sizes.
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=bench/measure.sh
. bench/measure.sh
gen=$(program_under_test pellam-gen "$@")
runs=${RUNS:-5}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build_tools "$work"
# Linked statically like pellam-gen, so start-up costs the same.
floor=$work/pellam-floor
cc -O2 -static -o "$floor" bench/pellam_floor.c

echo "pellam-gen: $gen"
echo "floor:      bench/pellam_floor.c"
echo "wall time:  mean per run of $runs runs in a row, best of 3 rounds taking turns with the floor"
echo "memory:     ru_maxrss from wait4 (bench/peak_rss.c), largest of 5 runs"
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
  read -r gen_kib _ < <(peak_of "$work/peak_rss" 5 "$gen")
  read -r floor_kib _ < <(peak_of "$work/peak_rss" 5 "$floor")
  popd >/dev/null
  awk -v n="$entries" -v g="$gen_us" -v f="$floor_us" -v gk="$gen_kib" -v fk="$floor_kib" \
    'BEGIN { printf "%-9d %12.2f %12.2f %7.3f %14s %14s\n", n, g / 1000, f / 1000, g / f, gk, fk }'
  rm -rf "$package"
done
