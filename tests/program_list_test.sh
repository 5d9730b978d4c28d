#!/usr/bin/env bash
# The one list of the programs (programs/programs.txt), read by
# cmake/program_list.cmake for the build and, through it, by
# scripts/workspace_packages.sh for the scripts and the Cargo, Meson and GN
# tests:
# - both ways read the committed list alike, and it agrees with the files
#   that name the packages themselves: examples/workspace's members are
#   exactly the listed packages, each package's build.rs calls its program's
#   function of the crate, the manifest tests/cargo/windows_build_scripts.sh
#   writes from tests/cargo/windows builds each package's build script
#   under its program's name (the committed part naming none), and the test catalogue
#   (tests/programs_catalogue.txt) has a row for each program, in order;
# - both ways read a list of comments, blank lines and lines without a final
#   line feed in its order, and reject each faulty list of the table below,
#   naming the fault.
#
#   program_list_test.sh SOURCE_ROOT WORK_DIR
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 SOURCE_ROOT WORK_DIR" >&2; exit 2; }
root=$(cd "$1" && pwd) work=$2
workspace=$root/examples/workspace
failures=0
ok() { echo "ok: $*"; }
failed() { echo "FAILED: $*"; failures=$((failures + 1)); }
words() { tr -s ' \n' '  ' <<<"$1" | sed 's/^ //; s/ $//'; }  # text as one line of words

# What each reader makes of the list in the tree TREE (TREE/programs/programs.txt,
# TREE/scripts/workspace_packages.sh): "package program kind" a line; fails as the reader does.
shell_reader() { # TREE
  # shellcheck disable=SC2016  # expanded by the inner shell
  bash -c 'set -euo pipefail; . "$1"
    for p in "${workspace_packages[@]}"; do echo "$p ${probe_program[$p]} ${probe_kind[$p]}"; done' _ "$1/scripts/workspace_packages.sh"
}
cmake_reader() { # TREE
  cmake -DLIST="$1/programs/programs.txt" -DWORKSPACE="$workspace" -P "$root/cmake/program_list.cmake"
}

# Runs both readers on TREE: each must print EXPECTED, or, when MESSAGE is
# given, fail saying it.
expect_readers() { # NAME TREE EXPECTED [MESSAGE]
  local reader status said
  for reader in shell cmake; do
    status=0
    said=$("${reader}_reader" "$2" 2>&1) || status=$?
    if [ $# -eq 3 ]; then
      if [ "$status" -eq 0 ] && [ "$said" = "$3" ]; then
        ok "$1: $reader reader: $(words "$said")"
      else
        failed "$1: $reader reader: status $status, said [$(words "$said")], expected [$(words "$3")]"
      fi
    elif [ "$status" -ne 0 ] && [[ $(words "$said") == *"$4"* ]]; then
      ok "$1: $reader reader rejects it: $4"
    else
      failed "$1: $reader reader: status $status, said [$(words "$said")], expected a failure saying [$4]"
    fi
  done
}

# The committed list, read alike by both.
listed=$(shell_reader "$root") || { echo "FAILED: the committed list: $listed"; exit 1; }
expect_readers committed "$root" "$listed"

members=$(sed -n 's/^members = \[\(.*\)\]$/\1/p' "$workspace/Cargo.toml" | tr -d '" ' | tr ',' '\n' | sort)
[ -n "$members" ] || failed "no members = [...] line in $workspace/Cargo.toml"
packages=$(cut -d ' ' -f 1 <<<"$listed" | sort)
if [ "$packages" = "$members" ]; then
  ok "the listed packages are examples/workspace's members: $(words "$members")"
else
  failed "the listed packages [$(words "$packages")] are not examples/workspace's members [$(words "$members")]"
fi

# Each [[bin]] of the Windows build scripts' manifest, as the script that
# builds them writes it from the list, as "program path"; the committed part
# names no program.
if grep -qxF '[[bin]]' "$root/tests/cargo/windows/Cargo.toml"; then
  failed "tests/cargo/windows/Cargo.toml has a [[bin]]; tests/cargo/windows_build_scripts.sh adds them from the list"
else
  ok "tests/cargo/windows/Cargo.toml names no program"
fi
if manifest=$(bash "$root/tests/cargo/windows_build_scripts.sh" --manifest "$work/windows" 2>&1); then
  windows_bins=$(awk '/^\[/ { bin = ($0 == "[[bin]]") } bin && $1 == "name" { name = $3 }
    bin && $1 == "path" { gsub(/["\047]/, "", name); gsub(/["\047]/, "", $3); print name, $3 }' \
    "$manifest" | sort)
  wanted_bins=$(while read -r package program _; do
    echo "$program $root/examples/workspace/$package/build.rs"
  done <<<"$listed" | sort)
  if [ "$windows_bins" = "$wanted_bins" ]; then
    ok "the Windows build scripts' manifest builds each package's build script under its program's name"
  else
    failed "$manifest builds [$(words "$windows_bins")], the list wants [$(words "$wanted_bins")]"
  fi
else
  failed "tests/cargo/windows_build_scripts.sh --manifest failed: $manifest"
fi

while read -r package program _; do
  call="build_probes::${program//-/_}()"
  if sed 's/^[[:space:]]*//; s/[[:space:]]*$//' "$workspace/$package/build.rs" | grep -qxF "$call"; then
    ok "$package/build.rs calls $call"
  else
    failed "$package/build.rs does not call $call, the function of $program"
  fi
done <<<"$listed"

# The black-box suites test the programs of the catalogue: one missing
# there would go untested.
catalogued=$(awk '/^[^#[:space:]]/ { print $1 }' "$root/tests/programs_catalogue.txt")
programs=$(cut -d ' ' -f 2 <<<"$listed")
if [ "$catalogued" = "$programs" ]; then
  ok "tests/programs_catalogue.txt has a row for each program, in order: $(words "$catalogued")"
else
  failed "tests/programs_catalogue.txt has rows for [$(words "$catalogued")], the list names [$(words "$programs")]"
fi

# Lists in a tree of their own, with a copy of the shell reader and the
# source tree's workspace; each case: its name, the list, and the message
# each reader fails with ("" when both read it).
tree=$work/tree
rm -rf "$tree"
mkdir -p "$tree/scripts" "$tree/programs" "$tree/examples" "$tree/cmake"
cp "$root/scripts/workspace_packages.sh" "$tree/scripts/"
cp "$root/cmake/program_list.cmake" "$tree/cmake/"
ln -s "$workspace" "$tree/examples/workspace"
cases=(
  read_in_order $'# a comment\n\ncavo   cavo-probe  probe  cavo\ntarn tarn-probe probe tarn' ""
  three_words $'tarn tarn-probe probe\n' 'not "folder program kind package": tarn tarn-probe probe'
  five_words $'tarn tarn-probe probe tarn more\n' 'not "folder program kind package": tarn tarn-probe probe tarn more'
  unknown_kind $'tarn tarn-probe tool tarn\n' 'not "folder program kind package": tarn tarn-probe tool tarn'
  tab_separated $'tarn\ttarn-probe\tprobe\ttarn\n' 'not "folder program kind package"'
  folder_twice $'tarn tarn-probe probe tarn\ntarn cavo-probe probe cavo\n' 'folder tarn is listed twice: tarn cavo-probe probe cavo'
  program_twice $'tarn tarn-probe probe tarn\ncavo tarn-probe probe cavo\n' 'program tarn-probe is listed twice: cavo tarn-probe probe cavo'
  package_twice $'tarn tarn-probe probe tarn\ncavo cavo-probe probe tarn\n' 'package tarn is listed twice: cavo cavo-probe probe tarn'
  package_not_in_workspace $'tarn tarn-probe probe tarn\nabsent absent-probe probe no_such_package\n' "absent-probe's package no_such_package has no Cargo.toml in"
  no_program $'# folder program kind package\n\n' 'lists no program'
)
for ((i = 0; i < ${#cases[@]}; i += 3)); do
  printf '%s' "${cases[i + 1]}" >"$tree/programs/programs.txt"
  if [ -z "${cases[i + 2]}" ]; then
    expect_readers "${cases[i]}" "$tree" $'cavo cavo-probe probe\ntarn tarn-probe probe'
  else
    expect_readers "${cases[i]}" "$tree" "" "${cases[i + 2]}"
  fi
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
