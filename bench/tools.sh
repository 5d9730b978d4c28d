# shellcheck shell=bash
# Sourced by the benchmarks: the tools they measure with, hyperfine for time
# and GNU time for peak memory, and the programs they measure. A missing tool
# is named with its package and the benchmark stops; nothing is installed.
#
#   work                            a scratch folder of the benchmark's, removed when it ends
#   need TOOL PACKAGE               exits 1 unless TOOL can be run, naming PACKAGE
#   timed CSV HYPERFINE_ARGS...     runs hyperfine quietly, its results into the CSV
#       file (a header line, then per command: name, mean, stddev, median,
#       user, system, min, max; seconds); its warnings and errors are shown
#       only when it fails
#   program_under_test NAME [PATH]  prints the absolute path of PATH, or of
#       build/release/bin/NAME, built with the release preset when missing
#   peak_kib RUNS PROGRAM           prints the largest peak resident memory in KiB
#       of RUNS runs of PROGRAM (GNU time's %M: ru_maxrss from wait4, the
#       larger of the program's and that of any process it waited for; it
#       varies by some 100 KiB from run to run with the program's own pages),
#       standard output to /dev/null

need() {
  command -v "$1" >/dev/null 2>&1 && return 0
  echo "error: no $1 on this machine; install it with: apt-get install $2" >&2
  exit 1
}

timed() {
  local csv=$1
  shift
  # Its warnings (outliers on a busy machine) would bury the figures.
  hyperfine --style none --export-csv "$csv" "$@" 2>"$csv.err" || { cat "$csv.err" >&2; return 1; }
}

program_under_test() {
  local program=${2:-build/release/bin/$1}
  if [ ! -x "$program" ]; then
    if [ $# -gt 1 ]; then echo "no program at $program" >&2; return 1; fi
    cmake --workflow --preset release >/dev/null
  fi
  realpath "$program"
}

peak_kib() {
  local runs=$1 program=$2 kib best=0 i
  for ((i = 0; i < runs; i++)); do
    kib=$(/usr/bin/time -f %M "$program" 2>&1 >/dev/null | tail -n 1)
    if ((kib > best)); then best=$kib; fi
  done
  echo "$best"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
