#!/usr/bin/env bash
# End-to-end checks of the programs as build probes of a GN build of the
# example packages (examples/gn: GN and ninja, no Cargo).
#
#   gn_example_test.sh STEP BIN_DIR EXAMPLES WORK_DIR
#
# STEP      build     generate and build examples/gn as it stands, the programs
#                     taken from BIN_DIR (the setup of flags and pellam)
#           flags     the flags that reached each package equal those its program
#                     writes run directly and, where it speaks for the compiler
#                     and host, examples/workspace/expected_flags.txt
#           pellam    pellam embeds the registry: its tests and its example
#           regen     on a copy of the workspace: `gn gen` runs again by itself
#                     when a file or folder a program names changes (extension
#                     folders added, renamed, removed; an extension.xml added to
#                     or moved out of an existing folder; a flag following a
#                     folder) or a program does, and not otherwise
#           failure   a failing program stops `gn gen` with its diagnostic, a
#                     missing one with the way to name it, a build folder
#                     whose path holds a line feed with one line before any
#                     program runs
#           quote     a program naming a folder with a single quote, which ninja
#                     cannot read from GN's dependency file: GN watches the
#                     folder above it, says so, and the build does not regenerate
#                     itself forever; a quote above the build and the packages
#                     costs nothing: the registry is watched as it is
#           unchanged a build with nothing changed compiles nothing again, nor
#                     does one after a `gn gen` whose programs answer the same;
#                     on a registry without folders named with ' or &
#           unchanged-quoted the same on the example's own registry, which
#                     holds such a name, with NINJA a ninja 1.13 or newer
#           copy      a new project made of what examples/gn/README.md says
#                     to copy and its BUILD.gn, read from the README:
#                     it builds and runs with the flags, a registry change is
#                     seen, `gn gen` with nothing changed compiles nothing
#                     again, and a build.rs that appears makes it run again
#           cross     a build for x86_64-pc-windows-gnu (Debian's rustc and
#                     MinGW-w64): the probes get that TARGET, each package the
#                     flags its program writes for it, and the programs are PE
# BIN_DIR   directory of the built programs
# EXAMPLES  the examples folder, holding gn/, build_systems/ and workspace/
#           (read only)
# WORK_DIR  scratch directory in the build tree
#
# Needs gn (or GN), ninja (or NINJA) and rustc (or RUSTC, the compiler of the native
# builds) on PATH; without them it fails. The cross step needs /usr/bin/rustc
# with the x86_64-pc-windows-gnu standard library and MinGW-w64.
set -euo pipefail
# shellcheck source=scripts/workspace_packages.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/workspace_packages.sh"
# shellcheck source=tests/expected_flags.sh
. "$(dirname "${BASH_SOURCE[0]}")/../expected_flags.sh"
# shellcheck source=tests/build_systems.sh
. "$(dirname "${BASH_SOURCE[0]}")/../build_systems.sh"

gn=${GN:-gn}
begin "$gn" generate-ninja "$@"
tests_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Generates examples/gn into BUILD with the build arguments ARGS (rustc and
# probe_bin_dir unless ARGS names them); fails, showing GN's output, unless it
# succeeds.
generate() { # BUILD ARGS
  rm -rf "$1"
  "$gn" gen --root="$examples/gn" "$1" --args="rustc=\"$RUSTC\" probe_bin_dir=\"$bin\" $2" \
    >"$1.gen.log" 2>&1 || { cat "$1.gen.log"; fail "gn gen of $1 failed"; }
}

# Builds BUILD; fails on a failed build or a compiler warning.
build() { # BUILD LOG
  "$ninja" -C "$1" -j 2 >"$2" 2>&1 || { cat "$2"; fail "ninja -C $1 failed"; }
  if grep -i '^warning' "$2"; then fail "the build warns (above; log: $2)"; fi
}

# Checks that pellam built in BUILD embeds the extensions of PELLAM_ROOT.
check_pellam() { # BUILD PELLAM_ROOT
  "$1/pellam_tests" >"$1/pellam-test.log" 2>&1 || { cat "$1/pellam-test.log"; fail "pellam's tests failed in $1"; }
  check_embedded "$1/pellam_extensions" "$2"
}

case $step in
build)
  generate "$work/build" ""
  if grep WARNING "$work/build.gen.log"; then fail "GN warns when generating (above)"; fi
  build "$work/build" "$work/build.log"
  echo "built: gn $("$gn" --version), $("$RUSTC" --version)"
  ;;

flags)
  check_example_flags "$work/build"
  ;;

pellam)
  [ -f "$work/build/build.ninja" ] || fail "no GN build in $work; run the build step first"
  check_pellam "$work/build" "$workspace/pellam"
  ;;

regen)
  scratch regen
  out=$dir/build
  watch_registry "$dir/bin" "$copy"
  switch_cavo "$dir/bin" "$copy"
  bin=$dir/bin generate "$out" "workspace=\"$copy\""
  build "$out" "$dir/build-0.log"
  round=0
  # Builds and checks whether GN generated again first.
  expect_build() { # WHAT GENERATED(yes|no)
    round=$((round + 1))
    local log=$dir/build-$round.log generated=no
    build "$out" "$log"
    if grep -q 'Regenerating ninja files' "$log"; then generated=yes; fi
    [ "$generated" = "$2" ] || fail "$1: generated again: $generated, expected $2 (log: $log)"
    echo "$1: generated again: $generated"
  }
  expect_build "nothing changed" no
  for package in "${workspace_packages[@]}"; do touch "$copy/$package/src/lib.rs"; done
  expect_build "src/lib.rs of every package touched" no
  touch "$copy/ondra/build.rs"
  expect_build "build.rs of ondra touched, which its program names" yes
  touch "$dir/bin/tarn-probe"
  expect_build "tarn-probe replaced" yes
  extensions=$copy/pellam/api_webgl/extensions
  add_extension "$copy/pellam" OES_added
  expect_build "an extension folder added" yes
  check_pellam "$out" "$copy/pellam"
  mv "$extensions/OES_added" "$extensions/OES_renamed"
  sed -i 's/OES_added/OES_renamed/g' "$extensions/OES_renamed/extension.xml"
  expect_build "an extension folder renamed" yes
  check_pellam "$out" "$copy/pellam"
  rm -r "$extensions/OES_renamed"
  expect_build "an extension folder removed" yes
  check_pellam "$out" "$copy/pellam"
  # A folder made first, its extension.xml added after a build, then moved away.
  mkdir "$extensions/OES_filled_later"
  expect_build "an empty extension folder made" yes
  printf '<extension href="OES_filled_later/">\n  <name>OES_filled_later</name>\n</extension>\n' \
    >"$extensions/OES_filled_later/extension.xml"
  expect_build "an extension.xml added to an existing folder" yes
  check_pellam "$out" "$copy/pellam"
  mv "$extensions/OES_filled_later/extension.xml" "$dir/extension.xml"
  expect_build "an extension.xml moved out of its folder" yes
  check_pellam "$out" "$copy/pellam"
  [ "$("$out/cavo_flags")" = atomic_cas ] || fail "cavo got [$("$out/cavo_flags")] before the switch"
  touch "$copy/cavo/switches/off"
  expect_build "cavo's folder changed" yes
  [ -z "$("$out/cavo_flags")" ] || fail "cavo got [$("$out/cavo_flags")] after the switch"
  echo "cavo: no flag after the switch"
  ;;

failure)
  dir=$work/failure
  rm -rf "$dir"
  mkdir -p "$dir"
  copy_programs "$dir/failing"
  # A program that writes a flag, then fails: gn gen stops with its diagnostic.
  wrap_program "$dir/failing" mirel-probe 'echo cargo:rustc-cfg=ops_bound
echo "mirel-probe: error: writing to standard output: No space left on device" >&2
exit 101'
  expect_failure "mirel-probe failing after a flag" \
    "$(printf '%s\n' "mirel: the build probe $dir/failing/mirel-probe failed with status 101:" \
         'mirel-probe: error: writing to standard output: No space left on device')" \
    "$dir/failing.log" \
    "$gn" gen --root="$examples/gn" "$dir/build-failing" --args="probe_bin_dir=\"$dir/failing\""
  [ ! -e "$dir/build-failing/build.ninja" ] || fail "a build was written ($dir/build-failing/build.ninja)"
  # A build folder whose path holds a line feed, which no GN string holds:
  # one line, and no program runs.
  copy_programs "$dir/marking"
  # shellcheck disable=SC2016  # expanded by the wrapper
  wrap_program "$dir/marking" tarn-probe 'touch "'"$dir"'/tarn-ran"; exec "$real"'
  expect_failure "a build folder with a line feed" "GN cannot take a path with a line feed" "$dir/newline.log" \
    "$gn" gen --root="$examples/gn" "$dir/build"$'\n'"folder" --args="probe_bin_dir=\"$dir/marking\""
  [ ! -e "$dir/tarn-ran" ] || fail "a build folder with a line feed: a program ran first"
  if grep -q 'Newline in string' "$dir/newline.log"; then fail "GN read the helper's answer (log: $dir/newline.log)"; fi
  # The programs neither in probe_bin_dir nor on PATH.
  expect_failure "no programs" \
    "tarn: the build probe tarn-probe was not found (PATH, or name its folder with the build argument probe_bin_dir)" \
    "$dir/missing.log" \
    env PATH=/usr/bin:/bin "$(command -v "$gn")" gen --root="$examples/gn" "$dir/build-missing" \
      --args="rustc=\"$(command -v "$RUSTC")\""
  ;;

quote)
  scratch quote
  out=$dir/build
  mkdir "$copy/cavo/it's"
  # shellcheck disable=SC2016  # expanded by the wrapper
  wrap_program "$dir/bin" cavo-probe '"$real" || exit; echo "cargo:rerun-if-changed=it'"'"'s"'
  bin=$dir/bin generate "$out" "workspace=\"$copy\""
  grep -qxF "WARNING: cavo: ninja cannot read $copy/cavo/it's from a dependency file; watching $copy/cavo instead" \
    "$out.gen.log" || { cat "$out.gen.log"; fail "GN was not told of the folder it cannot watch"; }
  build "$out" "$dir/build-0.log"
  build "$out" "$dir/build-1.log"
  if grep -q 'Regenerating ninja files' "$dir/build-1.log"; then
    fail "GN generated again with nothing changed (log: $dir/build-1.log)"
  fi
  echo "a folder named with a quote: its parent watched, no regeneration with nothing changed"

  # A quote above the build folder and the packages: GN writes the paths
  # relative to the build folder, where ninja reads them; nothing is widened.
  above=$dir/"it's"/project
  mkdir -p "$above"
  copy_workspace "$above/workspace"
  watch_registry "$dir/bin" "$above/workspace"
  bin=$dir/bin generate "$above/build" "workspace=\"$above/workspace\""
  if grep WARNING "$above/build.gen.log"; then fail "GN warns with a quote above the project (above)"; fi
  build "$above/build" "$dir/above-0.log"
  add_extension "$above/workspace/pellam" OES_added
  build "$above/build" "$dir/above-1.log"
  grep -q 'Regenerating ninja files' "$dir/above-1.log" \
    || fail "a quote above the project: an extension added, and GN did not generate again"
  check_pellam "$above/build" "$above/workspace/pellam"
  ;;

unchanged | unchanged-quoted)
  # A build with nothing changed compiles nothing again, nor does one after a
  # `gn gen` whose programs answer the same. unchanged on a registry without
  # the folders named with ' or &, which ninja before 1.13 cannot read back
  # from the compiler's list (README: pellam compiles again on every build);
  # unchanged-quoted on the example's own, with a ninja that reads them.
  scratch "$step"
  out=$dir/build
  if [ "$step" = unchanged ]; then registry_for_ninja "$copy/pellam" drop; else registry_for_ninja "$copy/pellam" keep; fi
  generate "$out" "workspace=\"$copy\""
  build "$out" "$dir/build-0.log"
  expect_nothing_compiles "$out" "a build with nothing changed" '^\[|older than most recent input' "$dir/explain-0.log"
  "$gn" gen --root="$examples/gn" "$out" >"$dir/gen-again.log" 2>&1 || { cat "$dir/gen-again.log"; fail "gn gen $out failed"; }
  expect_nothing_compiles "$out" "gn gen with the same answers" '^\[|older than most recent input' "$dir/explain-1.log"
  ;;

copy)
  # A new project made as examples/gn/README.md says: its packages in crates/
  # (ondra without build.rs), the files its copy block copies, and its BUILD.gn.
  dir=$work/copy project=$work/copy/project out=$work/copy/build
  rm -rf "$dir"
  mkdir -p "$dir"
  new_user_project "$project"
  # No folder named with a quote, which ninja cannot read back from the
  # compiler's list (README): pellam would compile again on every build.
  rm -rf "$project/crates/pellam/api_webgl/extensions/"*"'"*
  readme=$examples/gn/README.md section="Using it in your own project"
  readme_block "$readme" "$section" sh 1 >"$dir/copy.sh"
  readme_block "$readme" "$section" gn 1 >"$project/BUILD.gn"
  grep -q '^cp ' "$dir/copy.sh" || fail "no copy block in $readme"
  grep -q rust_probed_packages "$project/BUILD.gn" || fail "no BUILD.gn block in $readme"
  # The block's probes= names the checkout: here, this one.
  (cd "$project" && bash -euo pipefail -c "$(sed 's|^probes=.*|probes=$1|' "$dir/copy.sh")" copy "$examples/..") \
    || fail "the copy block of $readme failed"
  "$gn" gen --root="$project" "$out" --args="rustc=\"$RUSTC\" probe_bin_dir=\"$bin\"" >"$out.gen.log" 2>&1 \
    || { cat "$out.gen.log"; fail "gn gen of the new project failed"; }
  if grep WARNING "$out.gen.log"; then fail "GN warns when generating the new project (above)"; fi
  build "$out" "$dir/build-0.log"
  report() { "$out/report" || fail "$out/report failed"; }
  table_applies
  failures=0
  for package in tarn mirel ondra; do
    written=$(run_directly "$project/crates" "$package" | sed -n 's/^cargo:rustc-cfg=//p')
    reached=$(report | sed -n "s/^$package //p")
    compare_flags "$package" "$written" "$reached" "$with_table" || failures=$((failures + 1))
  done
  [ "$failures" -eq 0 ] || fail "$failures package(s) of the new project got other flags"
  # A registry change, as pellam-gen names its registry folder.
  expect_count() { # WHAT
    local count
    count=$(registry_names "$project/crates/pellam" | grep -c .)
    [ "$(report | sed -n 's/^pellam //p')" = "$count" ] \
      || fail "$1: pellam embeds [$(report | sed -n 's/^pellam //p')] extensions, the registry holds $count"
    echo "$1: pellam embeds $count extensions"
  }
  expect_count "as copied"
  add_extension "$project/crates/pellam" OES_added
  build "$out" "$dir/build-1.log"
  grep -q 'Regenerating ninja files' "$dir/build-1.log" || fail "an extension added: GN did not generate again"
  expect_count "an extension added"
  build "$out" "$dir/build-2.log"
  if grep -q 'Regenerating ninja files' "$dir/build-2.log"; then fail "GN generated again with nothing changed"; fi
  # A `gn gen` whose programs answer the same rewrites no generated file.
  "$gn" gen --root="$project" "$out" >"$dir/gen-again.log" 2>&1 || { cat "$dir/gen-again.log"; fail "gn gen $out failed"; }
  "$ninja" -C "$out" -n -d explain >"$dir/explain.log" 2>&1
  if grep -E '^\[|older than most recent input' "$dir/explain.log"; then
    fail "a gn gen whose programs answered the same compiles again (log: $dir/explain.log)"
  fi
  echo "gn gen with the same answers: nothing compiles again"
  touch "$project/crates/ondra/build.rs"
  build "$out" "$dir/build-3.log"
  grep -q 'Regenerating ninja files' "$dir/build-3.log" || fail "ondra's build.rs made: GN did not generate again"
  echo "ondra's build.rs made: generated again"
  ;;

cross)
  scratch_cross
  out=$dir/build
  RUSTC=$cross_rustc bin=$dir/bin generate "$out" \
    "rust_target=\"$target\" rust_linker=\"x86_64-w64-mingw32-gcc\""
  grep -qxF "WARNING: cavo: TARGET=$target" "$out.gen.log" \
    || { cat "$out.gen.log"; fail "cavo-probe was not given TARGET=$target"; }
  build "$out" "$dir/build.log"
  # The flags of each library's compilation, as GN wrote them for ninja, and
  # those each program writes for that compiler and target.
  reached() { sed -n 's/^rustflags = //p' "$out/obj/${1//-/_}.ninja" | tr ' ' '\n' | sed -n '/^--cfg$/{n;p}'; }
  probe_rustc=$cross_rustc probe_host=$target
  check_flags 0 reached
  check_windows_programs "$out"
  ;;

*) fail "unknown step '$step'" ;;
esac
