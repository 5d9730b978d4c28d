# shellcheck shell=bash
# shellcheck disable=SC2154,SC2034  # bin, work, workspace and the package tables: the sourcing script's; with_table: for it
# Sourced by the Meson and GN tests (tests/meson, tests/gn) after
# scripts/workspace_packages.sh: checks and copies over the example workspace
# and the programs. They read bin (the programs), workspace (the example
# workspace) and work (a scratch folder).
#
#   joined TEXT                     TEXT's lines as one line of words
#   run_directly WORKSPACE PACKAGE  the lines PACKAGE's program writes when run the
#                                   way Cargo runs it in WORKSPACE
#   table_applies                   sets with_table to 1 when tests/expected_flags.txt
#                                   speaks for $RUSTC on this host, else 0, and says which
#   registry_names PELLAM_ROOT      the extensions pellam must embed: the registry's
#                                   folders holding an extension.xml, but template, sorted
#   add_extension PELLAM_ROOT NAME  adds an extension folder NAME to the registry
#   copy_workspace DEST             a copy of the workspace the test may change
#   copy_programs DIR               copies of the programs in DIR (copies, so that one
#                                   can be made newer or replaced on its own)
#   wrap_program DIR PROGRAM CODE   replaces PROGRAM in DIR by a script running the shell
#                                   CODE, in which "$real" is the program itself
#   expect_failure WHAT TEXTS LOG COMMAND...
#                                   runs COMMAND, which must fail and show every line of
#                                   TEXTS in its output, kept in LOG

joined() { paste -sd ' ' - <<<"$1"; }

run_directly() { program_lines "$bin" "$1" "$2" "$work"; }

table_applies() {
  if expected_flags_apply; then
    with_table=1
    echo "$("$RUSTC" --version) on $probe_host: each package is compared with tests/expected_flags.txt too"
  else
    with_table=0
    echo "$("$RUSTC" --version) on $probe_host: tests/expected_flags.txt does not speak for it;" \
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

copy_workspace() {
  cp -R "$workspace" "$1"
  rm -rf "$1/target"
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
