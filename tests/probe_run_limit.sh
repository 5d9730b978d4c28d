# shellcheck shell=bash
# Sourced by the Cargo tests (tests/cargo/cargo_test_tools.sh, so the compiler
# matrix's Cargo steps too) and the Meson and GN tests (tests/build_systems.sh),
# after scripts/workspace_packages.sh: a build probe that hangs fails its test
# within minutes rather than at the test's limit of 15 or 20.
#
#   limit_probe_runs   watches, in the background until the sourcing script
#                      ends, every process below it that runs one of the
#                      programs or a build script Cargo made (but the crate's
#                      own, which compiles the C++ rather than probes); one
#                      that runs PROBE_RUN_LIMIT seconds (default 120: a probe
#                      takes well under one) is killed and named on the
#                      script's standard error, so the run that started it fails
limit_probe_runs() {
  local names=() name
  # As the system keeps a process's name: its first 15 bytes.
  for name in "${probe_program[@]}" build-script-build; do names+=("${name:0:15}"); done
  # The script's standard error as it is now, kept where a step's own
  # redirection of descriptor 2 leaves it, for the watch to write to.
  exec {probe_run_stderr}>&2
  # Holding none of the script's output streams, which CTest reads to their
  # end, and not among its jobs, which a `wait` waits for.
  (watch_probe_runs $$ "$probe_run_stderr" "${PROBE_RUN_LIMIT:-120}" " ${names[*]} " \
    </dev/null >/dev/null 2>&1 {probe_run_stderr}>&- &)
}

watch_probe_runs() { # SCRIPT ITS_STDERR LIMIT NAMES
  set +eu
  local script=$1 report=/proc/$1/fd/$2 limit=$3 names=$4 ticks stat line pid name rest candidates
  local fields uptime age ancestor program folder
  local -A parent_of
  ticks=$(getconf CLK_TCK) || ticks=100
  while kill -0 "$script" 2>/dev/null; do
    sleep 2
    parent_of=() candidates=()
    for stat in /proc/[0-9]*/stat; do
      read -r line <"$stat" || continue
      pid=${line%% *} name=${line#*(} name=${name%)*} rest=${line##*) }
      parent=${rest#* } parent=${parent%% *}
      parent_of[$pid]=$parent
      [[ $names == *" $name "* ]] && candidates+=("$pid $rest")
    done
    read -r uptime _ </proc/uptime
    for line in "${candidates[@]}"; do
      # The process's start, field 22 of its stat, in clock ticks since boot.
      read -ra fields <<<"$line"
      pid=${fields[0]} age=$((${uptime%.*} - fields[20] / ticks))
      [ "$age" -ge "$limit" ] || continue
      ancestor=${parent_of[$pid]}
      while [ -n "$ancestor" ] && [ "$ancestor" -gt 1 ] && [ "$ancestor" != "$script" ]; do
        ancestor=${parent_of[$ancestor]}
      done
      [ "$ancestor" = "$script" ] || continue
      IFS= read -r -d '' program <"/proc/$pid/cmdline"
      [[ $program != */build-probes-*/build-script-build ]] || continue
      folder=$(readlink "/proc/$pid/cwd")
      kill -KILL "$pid" && echo "error: $program, started in $folder, ran for $age s, longer than" \
        "the $limit s any probe takes: it hangs, and was killed" >>"$report"
    done
  done
}
