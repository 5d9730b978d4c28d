# shellcheck shell=bash
# Sourced by the benchmarks: wall time of a program against its floor, both
# run by bench/loop.c (posix_spawn, standard output to /dev/null, this
# shell's environment and working directory), and peak memory, measured by
# bench/peak_rss.c alone.
#
#   program_under_test NAME [PATH]       prints the absolute path of PATH, or of
#       build/release/bin/NAME, built with the release preset when missing
#   build_tools DIR                      compiles bench/loop.c and bench/peak_rss.c
#                                        into DIR/loop and DIR/peak_rss
#   best_of_three LOOP RUNS FLOOR PROGRAM
#       prints "FLOOR_US PROGRAM_US": each the mean wall time per run of RUNS
#       runs in a row, the best of three such rounds, the floor and the
#       program taking turns so that a busy moment of the machine slows
#       neither alone
#   peak_of PEAK_RSS RUNS PROGRAM
#       prints "KIB SECONDS": the largest peak resident memory of RUNS runs
#       (ru_maxrss from wait4, the larger of the program's and that of any
#       process it waited for; it varies by some 100 KiB from run to run with
#       the program's own mapped pages) and the wall time of the last run

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
program_under_test() {
  local program=${2:-build/release/bin/$1}
  if [ ! -x "$program" ]; then
    if [ $# -gt 1 ]; then echo "no program at $program" >&2; return 1; fi
    cmake --workflow --preset release >/dev/null
  fi
  realpath "$program"
}

build_tools() {
  cc -O2 -o "$1/loop" "$bench_dir/loop.c"
  cc -O2 -o "$1/peak_rss" "$bench_dir/peak_rss.c"
}

best_of_three() {
  local loop=$1 runs=$2 floor=$3 program=$4 f p bf=1e12 bp=1e12
  for _ in 1 2 3; do
    f=$("$loop" "$runs" "$floor"); p=$("$loop" "$runs" "$program")
    bf=$(awk -v a="$f" -v b="$bf" 'BEGIN{print (a<b)?a:b}')
    bp=$(awk -v a="$p" -v b="$bp" 'BEGIN{print (a<b)?a:b}')
  done
  echo "$bf $bp"
}

peak_of() {
  local peak_rss=$1 runs=$2 program=$3 kib seconds best=0 i
  for ((i = 0; i < runs; i++)); do
    read -r kib seconds < <("$peak_rss" "$program")
    if ((kib > best)); then best=$kib; fi
  done
  echo "$best $seconds"
}
