#!/usr/bin/env bash
# Runs a command that starts a Windows test program under Wine ("wine
# prog.exe args..."), as CTest's emulator for the Windows build, and passes
# its output and status on unchanged, with one exception. Now and then Wine
# fails to start a program at all: its loader ends the process before main,
# because it could not load or initialise the program's DLLs, with
# STATUS_DLL_NOT_FOUND or STATUS_DLL_INIT_FAILED (0xC0000135, 0xC0000142:
# exit status 53 or 66, the low byte), and under WINEDEBUG=-all it prints
# nothing. A run that ends that way within a few seconds is run again, at
# most twice, with a line on standard error each time. A test program that
# starts always prints something, so no real result is ever hidden.
set -uo pipefail

tries=3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for ((attempt = 1; ; ++attempt)); do
  start=$(date +%s%N)
  # Both streams pass through as they come (a test that hangs still shows
  # how far it got) and are kept, to tell whether anything was printed.
  exec 3> >(tee "$scratch/err" >&2)
  err_copier=$!
  "$@" 2>&3 3>&- | tee "$scratch/out"
  status=${PIPESTATUS[0]}
  exec 3>&-
  wait "$err_copier"
  elapsed_ms=$((($(date +%s%N) - start) / 1000000))
  if ((attempt < tries)) && [[ $status == 53 || $status == 66 ]] && ((elapsed_ms < 3000)) &&
    [[ ! -s $scratch/out && ! -s $scratch/err ]]; then
    echo "retry_wine_start: $* ended with status $status after $elapsed_ms ms without output:" \
      "Wine failed to start it; starting it again" >&2
    continue
  fi
  exit "$status"
done
