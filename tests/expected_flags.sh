# shellcheck shell=bash
# shellcheck disable=SC2154  # probe_program, probe_rustc, probe_host: scripts/workspace_packages.sh's
# Sourced by the Cargo, Meson and GN tests after scripts/workspace_packages.sh:
# the flags each package of examples/workspace must get, and the check of
# what reached a package's compilation.
#
#   expected_flags PACKAGE          the flags PACKAGE gets with $probe_rustc, a stable
#                                   compiler, on a 64-bit x86 or Arm Linux host, one per
#                                   line: those of examples/workspace/expected_flags.txt
#                                   (the one table of them) that hold for its version;
#                                   fails on a row that is not "package [flag from [below]]"
#   expected_flags_apply            true when that table speaks for $probe_rustc on this
#                                   host: a stable release (a beta, nightly or dev build
#                                   names its channel after the version) on a 64-bit x86
#                                   or Arm Linux host
#   compare_flags PACKAGE WRITTEN REACHED WITH_TABLE
#                                   checks the flags that reached PACKAGE's compilation
#                                   (REACHED, one per line, in order) against those its
#                                   program writes (WRITTEN) and, when WITH_TABLE is 1,
#                                   against the table; prints one line saying so, and
#                                   fails when they differ

# The minor version of $probe_rustc when it is a stable release, else nothing.
stable_minor() {
  local version
  version=$("$probe_rustc" --version) || return 1
  [[ $version =~ ^rustc\ 1\.([0-9]+)\.[0-9]+(\ |$) ]] && echo "${BASH_REMATCH[1]}"
}

expected_flags() {
  local table minor said
  table=$(dirname "${BASH_SOURCE[0]}")/../examples/workspace/expected_flags.txt
  minor=$(stable_minor) || fail "$("$probe_rustc" --version) is no stable release; $table does not speak for it"
  # Each version "1.N" compared by its minor; a row naming no flag says
  # only that the package is there.
  said=$(awk -v package="$1" -v minor="$minor" '
    /^#/ || NF == 0 { next }
    NF == 2 || NF > 4 || (NF >= 3 && $3 !~ /^1\.[0-9]+$/) || (NF == 4 && $4 !~ /^1\.[0-9]+$/) {
      print "not \"package [flag from [below]]\": " $0; bad = 1; exit 1 }
    $1 != package { next }
    { found = 1 }
    NF >= 3 && minor + 0 >= substr($3, 3) + 0 && (NF == 3 || minor + 0 < substr($4, 3) + 0) { flags = flags $2 "\n" }
    END { if (bad) exit 1; if (!found) { print "no row of " package; exit 1 } printf "%s", flags }' "$table") \
    || fail "$table: $said"
  [ -z "$said" ] || echo "$said"
}

expected_flags_apply() {
  stable_minor >/dev/null && [[ $probe_host =~ ^(x86_64|aarch64)-[^-]+-linux- ]]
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
