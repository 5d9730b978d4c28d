#!/usr/bin/env bash
# Runs a program of a Windows build under Wine, as CTest's emulator for that
# build: the test programs, their discovery, and through them the programs
# under test, which the test runner starts itself, inside Wine.
#
#   run_under_wine.sh PREFIX ARCH LOADER PROGRAM [ARGS...]
#
# PREFIX is the build's own Wine prefix (made on first use), ARCH its
# WINEARCH (win64 or win32), LOADER Wine's loader for the programs' word
# size. Output and status pass through unchanged, with one exception (below).
#
# One Wine server per prefix, started here when none runs, detached from
# every descriptor of the caller, and the prefix's background processes
# (services, devices, the desktop) with it: started by a test instead, they
# would hold CTest's pipes open and stall it. The server ends by itself ten
# minutes after the last Wine process; `WINEPREFIX=PREFIX wineserver -k`
# ends it at once.
#
# Now and then Wine fails to start a program at all, and under
# WINEDEBUG=-all says nothing: its loader ends the process before main,
# because it could not load or initialise the program's DLLs, with
# STATUS_DLL_NOT_FOUND or STATUS_DLL_INIT_FAILED (0xC0000135, 0xC0000142:
# exit status 53 or 66, the low byte), or Wine itself gives up within a few
# milliseconds with status 1. A run that fails within a few seconds and
# prints nothing at all is run again, at most twice, with a line on standard
# error each time. A test program that starts always prints something (its
# test filter, first), so no real result is ever hidden.
set -uo pipefail

if [ $# -lt 4 ]; then
  echo "usage: $0 PREFIX ARCH LOADER PROGRAM [ARGS...]" >&2
  exit 2
fi
export WINEPREFIX=$1 WINEARCH=$2 WINELOADER=$3
shift 3
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko: nothing here needs them, and a fresh prefix would offer
# to fetch them.
export WINEDLLOVERRIDES="mscoree,mshtml="

# Starts the prefix's server and background processes unless its server
# runs; under a lock, so that tests started together start one.
ensure_server() {
  local lock status=0
  mkdir -p "$WINEPREFIX"
  exec {lock}>"$WINEPREFIX.lock"
  flock "$lock"
  # The server detaches itself (a session of its own, its standard streams
  # on /dev/null), and the command that starts it returns once it listens:
  # 0 when it started, 2 when one already serves the prefix. Started in the
  # background instead, it could still be starting when the first program
  # looks for a server; that program would start one of its own, which
  # would serve the prefix without lingering, and ours would outlive
  # everything, waiting for a prefix nobody uses any more.
  # Nothing of Wine keeps the lock's descriptor or any of the caller's.
  wineserver -p600 </dev/null >/dev/null 2>&1 {lock}>&- || status=$?
  case $status in
    0)
      if [ ! -f "$WINEPREFIX/system.reg" ]; then
        "$WINELOADER" wineboot -i </dev/null >/dev/null 2>&1 {lock}>&-
      fi
      "$WINELOADER" cmd /c exit </dev/null >/dev/null 2>&1 {lock}>&-
      ;;
    2) ;;
    *)
      echo "run_under_wine: wineserver could not start for $WINEPREFIX (status $status)" >&2
      exit 1
      ;;
  esac
  exec {lock}>&-
}
ensure_server

tries=3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for ((attempt = 1; ; ++attempt)); do
  start=$(date +%s%N)
  # Both streams pass through as they come (a test that hangs still shows
  # how far it got) and are kept, to tell whether anything was printed.
  exec 3> >(tee "$scratch/err" >&2)
  err_copier=$!
  "$WINELOADER" "$@" 2>&3 3>&- | tee "$scratch/out"
  status=${PIPESTATUS[0]}
  exec 3>&-
  wait "$err_copier"
  elapsed_ms=$((($(date +%s%N) - start) / 1000000))
  if ((attempt < tries)) && ((status != 0)) && ((elapsed_ms < 3000)) &&
    [[ ! -s $scratch/out && ! -s $scratch/err ]]; then
    echo "run_under_wine: $* ended with status $status after $elapsed_ms ms without output:" \
      "Wine failed to start it; starting it again" >&2
    continue
  fi
  exit "$status"
done
