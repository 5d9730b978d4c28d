#!/usr/bin/env bash
# Peak memory of tarn-probe when the compiler's --version answer is 1 KB and
# when it is 1 GB, side by side: the answer is read as it arrives, so both
# should be the same within 10 %. Prints each answer's peak resident memory
# (the largest of RUNS runs, default 3, GNU time's %M) and the ratio.
#
#   bench/answer_memory.sh [TARN_PROBE]
#
# TARN_PROBE defaults to build/release/bin/tarn-probe, built with
# `cmake --workflow --preset release` when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=bench/tools.sh
. bench/tools.sh
need /usr/bin/time time
probe=$(program_under_test tarn-probe "$@")
runs=${RUNS:-3}

# Static and small: wait4 reports the larger of the probe's peak and that of
# the compiler it waited for, so the compiler must stay below the probe.
cc -O2 -static -o "$work/big_rustc" bench/big_rustc.c 2>/dev/null || cc -O2 -o "$work/big_rustc" bench/big_rustc.c
export RUSTC=$work/big_rustc

# Both answers must give the probe's lines for 1.35, or the comparison means nothing.
expected=$'cargo:rustc-cfg=tarn_omit_await_from_token_macro\ncargo:rustc-cfg=tarn_disable_nightly_tests'

echo "tarn-probe: $probe"
echo "memory:     ru_maxrss from wait4 (GNU time's %M), largest of $runs runs"
echo
printf '%-14s %14s\n' answer "peak KiB"
declare -A peak
for answer in 1000 1000000000; do
  export ANSWER_BYTES=$answer
  [ "$("$probe")" = "$expected" ] || { echo "tarn-probe misread a $answer-byte answer" >&2; exit 1; }
  peak[$answer]=$(peak_kib "$runs" "$probe")
  printf '%-14s %14s\n' "$answer bytes" "${peak[$answer]}"
done
awk -v small="${peak[1000]}" -v large="${peak[1000000000]}" \
  'BEGIN { printf "\nratio 1 GB / 1 KB: %.3f (target: within 1.10)\n", large / small }'
