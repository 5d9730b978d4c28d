#!/usr/bin/env bash
# Times pellam-gen against bench/pellam_floor.c, the least work its job takes,
# on registries of 10,000 and 100,000 extension folders, and measures both
# programs' peak memory at each size.
#
#   bench/pellam.sh [PELLAM_GEN]
#
# PELLAM_GEN defaults to build/release/bin/pellam-gen, built with
# `cmake --workflow --preset release` when missing. Wall time: the median of
# RUNS runs (default 15) of each, floor and pellam-gen in one hyperfine run.
# Peak memory: the largest maximum resident set size of five runs (GNU
# time's %M). Needs hyperfine and GNU time.
# Targets: a wall-time ratio within 1.20 and the same peak memory at both sizes.
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=bench/tools.sh
. bench/tools.sh
need hyperfine hyperfine
need /usr/bin/time time
gen=$(program_under_test pellam-gen "$@")
runs=${RUNS:-15}

# Linked statically like pellam-gen, so start-up costs the same.
floor=$work/pellam-floor
cc -O2 -static -o "$floor" bench/pellam_floor.c

echo "pellam-gen: $gen"
echo "floor:      bench/pellam_floor.c"
echo "wall time:  median of $runs runs of each (hyperfine)"
echo "memory:     ru_maxrss from wait4 (GNU time's %M), largest of 5 runs"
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
  "$gen" >/dev/null
  cp out/webgl_exts.rs "$work/gen.rs"
  "$floor" >/dev/null
  cmp -s out/webgl_exts.rs "$work/gen.rs" || { echo "floor and pellam-gen disagree" >&2; exit 1; }
  timed "$work/times.csv" -N --warmup 1 --runs "$runs" "$gen" "$floor"
  gen_kib=$(peak_kib 5 "$gen")
  floor_kib=$(peak_kib 5 "$floor")
  popd >/dev/null
  awk -F, -v n="$entries" -v gk="$gen_kib" -v fk="$floor_kib" 'NR == 2 {g = $4} NR == 3 {f = $4}
    END { printf "%-9d %12.2f %12.2f %7.3f %14s %14s\n", n, g * 1000, f * 1000, g / f, gk, fk }' "$work/times.csv"
  rm -rf "$package"
done
