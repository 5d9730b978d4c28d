#!/usr/bin/env bash
# End-to-end checks of the programs as build probes of a Meson build of the
# example packages (examples/meson: Meson's own Rust support, no Cargo).
#
#   meson_example_test.sh STEP BIN_DIR EXAMPLES WORK_DIR
#
# STEP      build    configure and build examples/meson as it stands, the
#                    programs taken from BIN_DIR (the setup of flags and pellam)
#           flags    the flags that reached each package equal those its program
#                    writes run directly and, for a compiler and host the table
#                    of expected flags speaks for, that table
#           pellam   pellam embeds the registry: its own tests and its example
#           rerun    on a copy of the workspace, the programs found on PATH:
#                    Meson configures again when, and only when, a file a probe
#                    names or a program changes, and every configuration probes
#           failure  a failing program, or a missing one, stops the
#                    configuration with its diagnostic and leaves no build
# BIN_DIR   directory of the built programs
# EXAMPLES  the examples folder, holding meson/ and workspace/ (read only)
# WORK_DIR  scratch directory in the build tree
#
# Needs meson (or MESON), ninja and rustc (or RUSTC, which Meson then compiles
# with too) on PATH; without them it fails.
set -euo pipefail
# shellcheck source=scripts/workspace_packages.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/workspace_packages.sh"

joined() { paste -sd ' ' - <<<"$1"; }  # lines as one line of words

[ $# -eq 4 ] || fail "usage: $0 build|flags|pellam|rerun|failure BIN_DIR EXAMPLES WORK_DIR"
step=$1 bin=$2 examples=$3 work=$4
workspace=$examples/workspace

meson=${MESON:-meson}
command -v "$meson" >/dev/null 2>&1 \
  || fail "'$meson' not found on PATH; these tests need Meson (Debian: apt-get install meson)"
command -v ninja >/dev/null 2>&1 \
  || fail "ninja not found on PATH; Meson builds with it (Debian: apt-get install ninja-build)"
command -v "$probe_rustc" >/dev/null 2>&1 \
  || fail "'$probe_rustc' not found on PATH; these tests need the Rust compiler"
[ -n "$probe_host" ] || fail "'$probe_rustc' -vV names no host triple"
# Meson compiles with RUSTC and hands it to the probes; the direct runs use it too.
export RUSTC=$probe_rustc
require_programs "$bin" "build the project first"

# The lines PACKAGE's program writes when run the way Cargo runs it in WORKSPACE.
run_directly() { program_lines "$bin" "$1" "$2" "$work"; }  # WORKSPACE PACKAGE

# The registry's extensions pellam must embed: the folders holding an
# extension.xml, but template; their names, sorted.
registry_names() { # PELLAM_ROOT
  local folder name
  for folder in "$1"/api_webgl/extensions/*/; do
    name=$(basename "$folder")
    if [ "$name" != template ] && [ -f "$folder/extension.xml" ]; then echo "$name"; fi
  done | LC_ALL=C sort
}

# Checks that pellam built in BUILD embeds the extensions of PELLAM_ROOT.
check_pellam() { # BUILD PELLAM_ROOT
  local listing expected count embedded
  "$meson" test -C "$1" --print-errorlogs pellam_tests >"$1/pellam-test.log" 2>&1 \
    || { cat "$1/pellam-test.log"; fail "pellam's tests failed in $1"; }
  listing=$("$1/pellam_extensions") || fail "$1/pellam_extensions failed"
  expected=$(registry_names "$2")
  count=$(grep -c . <<<"$expected")
  [ "$(head -n 1 <<<"$listing")" = "$count extensions embedded" ] \
    || fail "pellam embeds [$(head -n 1 <<<"$listing")], the registry holds $count extensions"
  embedded=$(tail -n +2 <<<"$listing" | LC_ALL=C sort)
  [ "$embedded" = "$expected" ] \
    || fail "pellam embeds [$(joined "$embedded")], the registry holds [$(joined "$expected")]"
  echo "pellam embeds $count extensions: [$(joined "$expected")]"
}

# Configures SOURCE into BUILD with the options after them; fails, showing
# Meson's output, unless the configuration succeeds.
setup() { # SOURCE BUILD OPTION...
  local source=$1 build=$2
  shift 2
  rm -rf "$build"
  "$meson" setup "$build" "$source" "$@" >"$build.setup.log" 2>&1 \
    || { cat "$build.setup.log"; fail "meson setup of $build failed"; }
}

# Builds BUILD; fails on a failed build or a compiler warning.
compile() { # BUILD LOG
  "$meson" compile -C "$1" -j 2 >"$2" 2>&1 || { cat "$2"; fail "meson compile of $1 failed"; }
  if grep -i '^warning' "$2"; then fail "the build warns (above; log: $2)"; fi
}

mkdir -p "$work"
case $step in
build)
  setup "$examples/meson" "$work/build" -Dprobe_bin_dir="$bin"
  if grep '^WARNING' "$work/build.setup.log"; then fail "Meson warns when configuring (above)"; fi
  compile "$work/build" "$work/build.compile.log"
  echo "built: meson $("$meson" --version), $(grep '^Rust compiler' "$work/build.setup.log")"
  ;;

flags)
  [ -f "$work/build/build.ninja" ] || fail "no Meson build in $work; run the build step first"
  if expected_flags_apply; then
    with_table=1
    echo "$("$RUSTC" --version) on $probe_host: each package is compared with tests/expected_flags.txt too"
  else
    with_table=0
    echo "$("$RUSTC" --version) on $probe_host: tests/expected_flags.txt does not speak for it;" \
         "each package is compared with its program run directly only"
  fi
  failures=0 total=0
  for package in "${workspace_packages[@]}"; do
    [ "$package" = pellam ] && continue
    written=$(run_directly "$workspace" "$package" | sed -n 's/^cargo:rustc-cfg=//p')
    reached=$("$work/build/$(flags_example "$package")") \
      || fail "$work/build/$(flags_example "$package") failed"
    compare_flags "$package" "$written" "$reached" "$with_table" || failures=$((failures + 1))
    total=$((total + $(printf '%s' "$written" | grep -c . || true)))
  done
  [ "$failures" -eq 0 ] || fail "$failures package(s) got other flags"
  [ "$total" -gt 0 ] || fail "the programs set no flag with $RUSTC; nothing was compared"
  ;;

pellam)
  [ -f "$work/build/build.ninja" ] || fail "no Meson build in $work; run the build step first"
  check_pellam "$work/build" "$workspace/pellam"
  ;;

rerun)
  dir=$work/rerun copy=$work/rerun/workspace build=$work/rerun/build
  rm -rf "$dir"
  mkdir -p "$dir/bin"
  cp -R "$workspace" "$copy"
  rm -rf "$copy/target"
  # Copies rather than links, so that one can be made newer on its own.
  for package in "${workspace_packages[@]}"; do
    cp "$bin/${probe_program[$package]}" "$dir/bin/"
  done
  export PATH=$dir/bin:$PATH  # no probe_bin_dir: the programs are found on PATH

  # Packages whose program names build.rs to watch, and those naming nothing.
  narrowed=() unnarrowed=()
  for package in "${workspace_packages[@]}"; do
    lines=$(run_directly "$copy" "$package")
    if grep -qx 'cargo:rerun-if-changed=build.rs' <<<"$lines"; then
      narrowed+=("$package")
    elif ! grep -q '^cargo:rerun-if-' <<<"$lines"; then
      unnarrowed+=("$package")
    fi
  done
  if [ ${#narrowed[@]} -eq 0 ] || [ ${#unnarrowed[@]} -eq 0 ]; then
    fail "need programs of both kinds, naming build.rs and naming nothing, to compare"
  fi

  round=0
  # Builds the copy and checks whether Meson configured it again first; a
  # configuration must have run every program (each has its summary line).
  expect_build() { # WHAT CONFIGURED(yes|no)
    round=$((round + 1))
    local log=$dir/build-$round.log configured=no package
    compile "$build" "$log"
    if grep -q 'Regenerating build files' "$log"; then configured=yes; fi
    [ "$configured" = "$2" ] || fail "$1: configured again: $configured, expected $2 (log: $log)"
    if [ "$configured" = yes ]; then
      for package in "${workspace_packages[@]}"; do
        grep -qE "^ +$package *: ${probe_program[$package]} \\[" "$log" \
          || fail "$1: the configuration did not run ${probe_program[$package]} (log: $log)"
      done
    fi
    echo "$1: configured again: $configured"
  }

  setup "$examples/meson" "$build" -Dworkspace="$copy"
  compile "$build" "$dir/build-0.log"
  expect_build "nothing changed" no
  for package in "${workspace_packages[@]}"; do touch "$copy/$package/src/lib.rs"; done
  expect_build "src/lib.rs of every package touched" no
  for package in "${unnarrowed[@]}"; do touch "$copy/$package/build.rs"; done
  expect_build "build.rs of [${unnarrowed[*]}] touched, whose programs name no file" no
  for package in "${narrowed[@]}"; do
    touch "$copy/$package/build.rs"
    expect_build "build.rs of $package touched, which its program names" yes
  done
  touch "$dir/bin/${probe_program[${narrowed[0]}]}"
  expect_build "${probe_program[${narrowed[0]}]} replaced" yes

  # A new extension is seen at the next configuration, which runs pellam-gen again.
  added=$copy/pellam/api_webgl/extensions/OES_added_later
  mkdir "$added"
  printf '<extension href="OES_added_later/">\n  <name>OES_added_later</name>\n</extension>\n' \
    >"$added/extension.xml"
  "$meson" setup --reconfigure "$build" "$examples/meson" >"$dir/reconfigure.log" 2>&1 \
    || { cat "$dir/reconfigure.log"; fail "meson setup --reconfigure failed"; }
  compile "$build" "$dir/build-reconfigured.log"
  check_pellam "$build" "$copy/pellam"
  ;;

failure)
  dir=$work/failure
  rm -rf "$dir"
  mkdir -p "$dir"
  attempt=0
  # Configures examples/meson with the options given, which must fail, show
  # every TEXT, and leave no build behind.
  expect_failure() { # WHAT TEXTS(newline-separated) OPTION...
    local what=$1 texts=$2 build text
    attempt=$((attempt + 1))
    build=$dir/build-$attempt
    shift 2
    if "$meson" setup "$build" "$examples/meson" "$@" >"$build.log" 2>&1; then
      cat "$build.log"; fail "$what: the configuration succeeded"
    fi
    while IFS= read -r text; do
      grep -qF -- "$text" "$build.log" || { cat "$build.log"; fail "$what: Meson does not show: $text"; }
    done <<<"$texts"
    [ ! -e "$build/build.ninja" ] || fail "$what: a build was written ($build/build.ninja)"
    echo "$what: stopped, showing [$(joined "$texts")]"
  }

  # pellam-gen cannot list a registry that is not there.
  cp -R "$workspace" "$dir/workspace"
  rm -rf "$dir/workspace/target" "$dir/workspace/pellam/api_webgl"
  expect_failure "pellam-gen without its registry" \
    "$(printf '%s\n' "pellam: the build probe $bin/pellam-gen failed with status 101:" \
         "pellam-gen: error: listing $dir/workspace/pellam/api_webgl/extensions: ")" \
    -Dprobe_bin_dir="$bin" -Dworkspace="$dir/workspace"

  # A program that writes a flag, then fails: the flag is not used either.
  mkdir "$dir/failing"
  for package in "${workspace_packages[@]}"; do
    ln -s "$bin/${probe_program[$package]}" "$dir/failing/${probe_program[$package]}"
  done
  rm "$dir/failing/mirel-probe"
  printf '%s\n' '#!/bin/sh' 'echo cargo:rustc-cfg=ops_bound' \
    'echo "mirel-probe: error: writing to standard output: No space left on device" >&2' 'exit 101' \
    >"$dir/failing/mirel-probe"
  chmod +x "$dir/failing/mirel-probe"
  expect_failure "mirel-probe failing after a flag" \
    "$(printf '%s\n' "mirel: the build probe $dir/failing/mirel-probe failed with status 101:" \
         'mirel-probe: error: writing to standard output: No space left on device')" \
    -Dprobe_bin_dir="$dir/failing"

  # No programs where the option points.
  mkdir "$dir/empty"
  expect_failure "no programs in probe_bin_dir" "$dir/empty/tarn-probe' not found" -Dprobe_bin_dir="$dir/empty"
  ;;

*) fail "unknown step '$step'" ;;
esac
