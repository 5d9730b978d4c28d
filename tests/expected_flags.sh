# shellcheck shell=bash
# shellcheck disable=SC2154  # probe_program, probe_rustc, probe_host: scripts/workspace_packages.sh's
# Sourced by the Cargo, Meson and GN tests after scripts/workspace_packages.sh:
# the flags each package of examples/workspace must get, and the check of
# what reached a package's compilation.
#
#   expected_flags PACKAGE          the flags PACKAGE gets with a stable compiler on a
#                                   64-bit x86 or Arm Linux host, one per line, from
#                                   examples/workspace/expected_flags.txt (the one table
#                                   of them)
#   expected_flags_apply            true when that table speaks for $RUSTC on this host: a
#                                   stable release at 1.37 or later (a beta, nightly or dev
#                                   build names its channel after the version) on a 64-bit
#                                   x86 or Arm Linux host
#   compare_flags PACKAGE WRITTEN REACHED WITH_TABLE
#                                   checks the flags that reached PACKAGE's compilation
#                                   (REACHED, one per line, in order) against those its
#                                   program writes (WRITTEN) and, when WITH_TABLE is 1,
#                                   against the table; prints one line saying so, and
#                                   fails when they differ

expected_flags() {
  local table
  table=$(dirname "${BASH_SOURCE[0]}")/../examples/workspace/expected_flags.txt
  awk -v package="$1" '$1 == package { for (i = 2; i <= NF; i++) print $i; found = 1 }
    END { exit !found }' "$table" || fail "$1 is not in $table"
}

expected_flags_apply() {
  local version
  version=$("$probe_rustc" --version) || return 1
  [[ $version =~ ^rustc\ 1\.([0-9]+)\.[0-9]+(\ |$) ]] && [ "${BASH_REMATCH[1]}" -ge 37 ] \
    && [[ $probe_host =~ ^(x86_64|aarch64)-[^-]+-linux- ]]
}

compare_flags() {
  local joined_reached
  joined_reached=$(paste -sd ' ' - <<<"$3")
  if [ "$3" != "$2" ]; then
    echo "$1: flags that reached the crate: [$joined_reached]," \
         "flags ${probe_program[$1]} writes: [$(paste -sd ' ' - <<<"$2")]"
    return 1
  elif [ "$4" = 1 ] && [ "$3" != "$(expected_flags "$1")" ]; then
    echo "$1: flags that reached the crate: [$joined_reached]," \
         "examples/workspace/expected_flags.txt: [$(expected_flags "$1" | paste -sd ' ' -)]"
    return 1
  fi
  echo "$1: [$joined_reached]"
}
