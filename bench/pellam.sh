#!/usr/bin/env bash
# Times pellam-gen against bench/pellam_floor.c, the least work its job takes,
# on registries of 10,000 and 100,000 extension folders, and measures both
# programs' peak memory at each size.
#
#   bench/pellam.sh [PELLAM_GEN]
#
# PELLAM_GEN defaults to build/release/bin/pellam-gen, built with
# `cmake --workflow --preset release` when missing. Wall time is the median
# of RUNS runs (default 15), timed by hyperfine (with jq) when installed,
# otherwise by an alternating loop over `date +%s%N`. Peak memory is the
# maximum resident set size from /usr/bin/time -f %M, otherwise ru_maxrss
# from a small wait4 wrapper compiled on the spot.
# Targets: a wall-time ratio within 1.20 and the same peak memory at both sizes.
set -euo pipefail
cd "$(dirname "$0")/.."

gen=${1:-build/release/bin/pellam-gen}
if [ ! -x "$gen" ]; then
  if [ $# -gt 0 ]; then echo "no program at $gen" >&2; exit 1; fi
  cmake --workflow --preset release >/dev/null
fi
gen=$(realpath "$gen")
runs=${RUNS:-15}
if command -v hyperfine >/dev/null && command -v jq >/dev/null; then timer=hyperfine; else timer=loop; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Linked statically like pellam-gen, so start-up costs the same.
floor=$work/pellam-floor
cc -O2 -static -o "$floor" bench/pellam_floor.c 2>/dev/null ||
  cc -O2 -o "$floor" bench/pellam_floor.c

# Wall times in seconds of `$1` and `$2` ("gen floor"), each the median of
# $runs runs, started in the current directory with the current environment.
# The runs are split into rounds that alternate which program goes first, so
# a busy phase of the machine slows both alike; medians, because one slowed
# run pulls a mean far off.
median_seconds() {
  local rounds=5 per_round=$(((runs + 4) / 5)) round
  : >"$work/a"; : >"$work/b"
  "$1"; "$2"
  for ((round = 0; round < rounds; round++)); do
    if [ "$timer" = hyperfine ]; then
      if ((round % 2 == 0)); then
        hyperfine -N --warmup 1 --runs "$per_round" --export-json "$work/t.json" "$1" "$2" >/dev/null 2>&1
        jq -r '.results[0].times[]' "$work/t.json" >>"$work/a"
        jq -r '.results[1].times[]' "$work/t.json" >>"$work/b"
      else
        hyperfine -N --warmup 1 --runs "$per_round" --export-json "$work/t.json" "$2" "$1" >/dev/null 2>&1
        jq -r '.results[0].times[]' "$work/t.json" >>"$work/b"
        jq -r '.results[1].times[]' "$work/t.json" >>"$work/a"
      fi
    else
      local t0 t1 t2 i
      for ((i = 0; i < per_round; i++)); do
        t0=$(date +%s%N); "$1"; t1=$(date +%s%N); "$2"; t2=$(date +%s%N)
        echo "$(((t1 - t0) / 1000))e-6" >>"$work/a"; echo "$(((t2 - t1) / 1000))e-6" >>"$work/b"
      done
    fi
  done
  echo "$(median "$work/a") $(median "$work/b")"
}

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Peak resident memory of `$1` in KiB: the largest of five runs, as the count
# of the program's own mapped pages varies by some 100 KiB from run to run.
if [ -x /usr/bin/time ]; then
  peak_once() { /usr/bin/time -f %M "$1" 2>&1 >/dev/null | tail -n 1; }
  memory_source="/usr/bin/time -f %M (maximum resident set size)"
else
  # Without GNU time: a tiny wrapper reads the child's ru_maxrss from wait4.
  cat >"$work/maxrss.c" <<'C'
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
int main(int argc, char **argv) {
  (void)argc;
  pid_t pid = fork();
  if (pid == 0) { execv(argv[1], argv + 1); _exit(127); }
  int status; struct rusage usage;
  if (wait4(pid, &status, 0, &usage) < 0) return 1;
  printf("%ld\n", usage.ru_maxrss);
  return 0;
}
C
  cc -O2 -o "$work/maxrss" "$work/maxrss.c"
  peak_once() { "$work/maxrss" "$1" | tail -n 1; }
  memory_source="ru_maxrss of the child from wait4 (bench wrapper; /usr/bin/time is missing)"
fi
peak_kib() {
  local i
  for i in 1 2 3 4 5; do peak_once "$1"; done | sort -n | tail -n 1
}

echo "pellam-gen: $gen"
echo "floor:      bench/pellam_floor.c"
echo "wall time:  median of $runs runs in 5 rounds of alternating order ($([ "$timer" = hyperfine ] && echo hyperfine || echo 'date +%s%N loop'))"
echo "memory:     largest of 5 runs, $memory_source"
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
  "$gen" && cp out/webgl_exts.rs "$work/gen.rs"
  "$floor" && cmp -s out/webgl_exts.rs "$work/gen.rs" || { echo "floor and pellam-gen disagree" >&2; exit 1; }
  read -r gen_s floor_s < <(median_seconds "$gen" "$floor")
  gen_kib=$(peak_kib "$gen")
  floor_kib=$(peak_kib "$floor")
  popd >/dev/null
  awk -v n="$entries" -v g="$gen_s" -v f="$floor_s" -v gk="$gen_kib" -v fk="$floor_kib" \
    'BEGIN { printf "%-9d %12.2f %12.2f %7.3f %14s %14s\n", n, g * 1000, f * 1000, g / f, gk, fk }'
  rm -rf "$package"
done
