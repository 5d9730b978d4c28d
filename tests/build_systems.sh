# shellcheck shell=bash
# shellcheck disable=SC2154,SC2034  # bin, work, workspace and the package tables: the sourcing script's; with_table: for it
# Sourced by the Meson and GN tests (tests/meson, tests/gn) after
# scripts/workspace_packages.sh: checks and copies over the example workspace
# and the programs. They read bin (the programs), workspace (the example
# workspace) and work (a scratch folder).
#
#   begin TOOL DEBIAN_PACKAGE STEP BIN_DIR EXAMPLES WORK_DIR
#                                   sets step, bin, examples, workspace and work from the
#                                   script's arguments, and ninja to NINJA (default ninja);
#                                   fails unless TOOL, ninja, $RUSTC (exported) and the
#                                   programs in BIN_DIR are there; from then on a probe
#                                   that hangs is killed within minutes
#                                   (tests/probe_run_limit.sh)
#   registry_for_ninja PELLAM_ROOT HOW
#                                   the registry's folders named with ' or &, which ninja
#                                   before 1.13 cannot read back from a dependency file:
#                                   with HOW "drop" removed; with "keep", fails unless
#                                   there is one and ninja is 1.13 or newer
#   expect_nothing_compiles BUILD WHAT PATTERN LOG
#                                   fails when `ninja -n -d explain` in BUILD shows a line
#                                   matching PATTERN (an edge it would run), kept in LOG
#   joined TEXT                     TEXT's lines as one line of words
#   run_directly WORKSPACE PACKAGE  the lines PACKAGE's program writes when run the
#                                   way Cargo runs it in WORKSPACE
#   table_applies                   sets with_table to 1 when examples/workspace/expected_flags.txt
#                                   speaks for $RUSTC on this host, else 0, and says which
#   registry_names PELLAM_ROOT      the extensions pellam must embed: the registry's
#                                   folders holding an extension.xml, but template, sorted
#   add_extension PELLAM_ROOT NAME  adds an extension folder NAME to the registry
#   scratch NAME                    a fresh folder for one step: sets dir to WORK_DIR/NAME,
#                                   with a copy of the workspace in copy (dir/workspace)
#                                   and copies of the programs in dir/bin
#   scratch_cross                   scratch cross, for a build for x86_64-pc-windows-gnu by
#                                   Debian's rustc: sets target and cross_rustc, and makes
#                                   cavo-probe in dir/bin say the TARGET it is given
#                                   (cargo:warning=TARGET=...) before it does its work
#   check_example_flags BUILD       the flags each package's example program in BUILD
#                                   prints against its program's and, where it speaks, the
#                                   table (check_flags)
#   copy_workspace DEST             a copy of the workspace the test may change
#   new_user_project DIR            a new project's own files in DIR: report.rs, and tarn,
#                                   mirel, ondra (without build.rs) and pellam in crates/
#   readme_block README HEADING LANG N
#                                   the Nth ```LANG block of README's section "## HEADING",
#                                   what a user copies from it
#   copy_programs DIR               copies of the programs in DIR (copies, so that one
#                                   can be made newer or replaced on its own)
#   wrap_program DIR PROGRAM CODE   replaces PROGRAM in DIR by a script running the shell
#                                   CODE, in which "$real" is the program itself
#   expect_failure WHAT TEXTS LOG COMMAND...
#                                   runs COMMAND, which must fail and show every line of
#                                   TEXTS in its output, kept in LOG
#   check_flags WITH_TABLE READER   for each package but pellam, the flags READER PACKAGE
#                                   prints (those that reached its compilation) against
#                                   those its program writes run directly (with
#                                   probe_rustc and probe_host as TARGET) and, when
#                                   WITH_TABLE is 1, the table; fails when one differs
#                                   or no program set a flag
#   check_embedded PROGRAM PELLAM_ROOT
#                                   PROGRAM, a build's pellam_extensions, lists the
#                                   extensions of PELLAM_ROOT's registry
#   check_windows_programs BUILD    every example program in BUILD is a Windows program
#   watch_registry DIR WORKSPACE    makes pellam-gen in DIR name its registry folder, as a
#                                   rerun rule of Cargo's would (one that already does is
#                                   kept as it is)
#   switch_cavo DIR WORKSPACE       makes cavo-probe in DIR also name the folder switches
#                                   of cavo, made empty, its flag off while that folder
#                                   holds a file "off"

begin() {
  [ $# -eq 6 ] || fail "usage: $0 STEP BIN_DIR EXAMPLES WORK_DIR (the steps: see the script's head)"
  step=$3 bin=$4 examples=$5 work=$6
  workspace=$examples/workspace
  command -v "$1" >/dev/null 2>&1 \
    || fail "'$1' not found on PATH; these tests need it (Debian: apt-get install $2)"
  ninja=${NINJA:-ninja}
  command -v "$ninja" >/dev/null 2>&1 || fail "'$ninja' not found on PATH (Debian: apt-get install ninja-build)"
  command -v "$probe_rustc" >/dev/null 2>&1 \
    || fail "'$probe_rustc' not found on PATH; these tests need the Rust compiler"
  [ -n "$probe_host" ] || fail "'$probe_rustc' -vV names no host triple"
  # The build compiles with RUSTC and hands it to the probes; the direct runs use it too.
  export RUSTC=$probe_rustc
  require_programs "$bin" "build the project first"
  mkdir -p "$work"
  # shellcheck source=tests/probe_run_limit.sh
  . "$(dirname "${BASH_SOURCE[0]}")/probe_run_limit.sh"
  limit_probe_runs
}

joined() { paste -sd ' ' - <<<"$1"; }

registry_for_ninja() {
  local version major minor names
  if [ "$2" = drop ]; then
    find "$1/api_webgl/extensions" -mindepth 1 -maxdepth 1 -name "*['&]*" -exec rm -rf {} +
    return
  fi
  names=$(find "$1/api_webgl/extensions" -mindepth 1 -maxdepth 1 -name "*['&]*" -printf '%f\n')
  [ -n "$names" ] || fail "the registry of $1 holds no folder named with ' or &"
  version=$("$ninja" --version) || fail "$ninja --version failed"
  IFS=. read -r major minor _ <<<"$version"
  [ "$major" -gt 1 ] || { [ "$major" -eq 1 ] && [ "$minor" -ge 13 ]; } \
    || fail "$ninja is ninja $version, which cannot read a path holding ' or &; this step needs 1.13 or newer"
  echo "ninja $version, the registry with [$(joined "$names")]"
}

expect_nothing_compiles() {
  "$ninja" -C "$1" -n -d explain >"$4" 2>&1 || { cat "$4"; fail "$ninja -C $1 -n failed"; }
  if grep -E "$3" "$4"; then fail "$2: something compiles again (above; log: $4)"; fi
  echo "$2: nothing compiles again"
}

run_directly() { program_lines "$bin" "$1" "$2" "$work"; }

table_applies() {
  if expected_flags_apply; then
    with_table=1
    echo "$("$RUSTC" --version) on $probe_host: each package is compared with examples/workspace/expected_flags.txt too"
  else
    with_table=0
    echo "$("$RUSTC" --version) on $probe_host: examples/workspace/expected_flags.txt does not speak for it;" \
         "each package is compared with its program run directly only"
  fi
}

registry_names() {
  local folder name
  for folder in "$1"/api_webgl/extensions/*/; do
    name=$(basename "$folder")
    if [ "$name" != template ] && [ -f "$folder/extension.xml" ]; then echo "$name"; fi
  done | LC_ALL=C sort
}

add_extension() {
  mkdir "$1/api_webgl/extensions/$2"
  printf '<extension href="%s/">\n  <name>%s</name>\n</extension>\n' "$2" "$2" \
    >"$1/api_webgl/extensions/$2/extension.xml"
}

scratch() {
  dir=$work/$1 copy=$work/$1/workspace
  rm -rf "$dir"
  mkdir -p "$dir"
  copy_workspace "$copy"
  copy_programs "$dir/bin"
}

scratch_cross() {
  target=x86_64-pc-windows-gnu cross_rustc=/usr/bin/rustc
  scratch cross
  # shellcheck disable=SC2016  # expanded by the wrapper
  wrap_program "$dir/bin" cavo-probe 'echo "cargo:warning=TARGET=$TARGET"; exec "$real"'
}

check_example_flags() {
  [ -f "$1/build.ninja" ] || fail "no build in $1; run the build step first"
  table_applies
  example_build=$1
  # shellcheck disable=SC2317  # called by check_flags
  example_flags() { "$example_build/$(flags_example "$1")"; }
  check_flags "$with_table" example_flags
}

copy_workspace() {
  cp -R "$workspace" "$1"
  rm -rf "$1/target"
}

# ondra loses its build.rs, as a package outside Cargo has none; the rest of a
# new project is what the example's README says to copy and write.
new_user_project() {
  local package
  mkdir -p "$1"
  cp "$tests_dir/../build_systems/user_project_report.rs" "$1/report.rs"
  mkdir "$1/crates"
  for package in tarn mirel ondra pellam; do cp -R "$workspace/$package" "$1/crates/"; done
  rm "$1/crates/ondra/build.rs"
}

copy_programs() {
  local package
  mkdir -p "$1"
  for package in "${workspace_packages[@]}"; do cp "$bin/${probe_program[$package]}" "$1/"; done
}

wrap_program() {
  printf '%s\n' '#!/bin/sh' "real='$bin/$2'" "$3" >"$1/$2"
  chmod +x "$1/$2"
}

expect_failure() {
  local what=$1 texts=$2 log=$3 text
  shift 3
  if "$@" >"$log" 2>&1; then cat "$log"; fail "$what: it succeeded"; fi
  while IFS= read -r text; do
    grep -qF -- "$text" "$log" || { cat "$log"; fail "$what: the output does not show: $text"; }
  done <<<"$texts"
  echo "$what: stopped, showing [$(joined "$texts")]"
}

check_flags() {
  local failures=0 total=0 package written reached
  for package in "${workspace_packages[@]}"; do
    [ "${probe_kind[$package]}" = generator ] && continue
    written=$(run_directly "$workspace" "$package" | sed -n 's/^cargo:rustc-cfg=//p')
    reached=$("$2" "$package") || fail "$package: the flags that reached it could not be read"
    compare_flags "$package" "$written" "$reached" "$1" || failures=$((failures + 1))
    total=$((total + $(printf '%s' "$written" | grep -c . || true)))
  done
  [ "$failures" -eq 0 ] || fail "$failures package(s) got other flags"
  [ "$total" -gt 0 ] || fail "the programs set no flag with $probe_rustc; nothing was compared"
}

check_embedded() {
  local listing expected count embedded
  listing=$("$1") || fail "$1 failed"
  expected=$(registry_names "$2")
  count=$(grep -c . <<<"$expected")
  embedded=$(tail -n +2 <<<"$listing" | LC_ALL=C sort)
  if [ "$(head -n 1 <<<"$listing")" != "$count extensions embedded" ] || [ "$embedded" != "$expected" ]; then
    fail "pellam embeds [$(joined "$listing")], the registry holds [$(joined "$expected")]"
  fi
  echo "pellam embeds $count extensions: [$(joined "$expected")]"
}

check_windows_programs() {
  local package program
  for package in "${workspace_packages[@]}"; do
    program=$1/$(flags_example "$package").exe
    [ "${probe_kind[$package]}" = generator ] && program=$1/${package//-/_}_extensions.exe
    [ "$(head -c 2 "$program" 2>/dev/null)" = MZ ] || fail "$program is not a Windows program"
  done
  echo "every example program is a Windows program"
}

watch_registry() {
  if ! run_directly "$2" pellam | grep -qx 'cargo:rerun-if-changed=api_webgl/extensions'; then
    # shellcheck disable=SC2016  # expanded by the wrapper
    wrap_program "$1" pellam-gen '"$real" || exit; echo cargo:rerun-if-changed=api_webgl/extensions'
  fi
}

switch_cavo() {
  mkdir "$2/cavo/switches"
  # shellcheck disable=SC2016  # expanded by the wrapper
  wrap_program "$1" cavo-probe 'if [ -e switches/off ]; then "$real" | grep -v atomic_cas; else "$real"; fi
echo cargo:rerun-if-changed=switches'
}

readme_block() {
  awk -v heading="## $2" -v lang="$3" -v want="$4" '
    $0 == heading { inside = 1; next }
    inside && /^## / { exit }
    inside && !fenced && $0 == "```" lang { seen++; fenced = 1; next }
    fenced && $0 == "```" { fenced = 0; if (seen == want) exit; next }
    fenced && seen == want { print }
  ' "$1"
}
