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
#           staging  a failed reconfiguration leaves pellam's previous manifest,
#                    so that the build works again once the cause is gone
#           unchanged a build with nothing changed compiles nothing again, nor
#                    does one after a reconfiguration whose programs answer the
#                    same (it leaves pellam's manifest in place); on a registry
#                    without folders named with ' or &
#           unchanged-quoted the same on the example's own registry, which
#                    holds such a name, with NINJA a ninja 1.13 or newer
#           copy     a new project made of what examples/meson/README.md says to
#                    copy and write, read from the README, configures, builds and
#                    runs with the flags; one of its packages has no build.rs,
#                    which its program names
#           registry with a pellam-gen that names its registry folder: an
#                    extension added, renamed or removed is embedded by the next
#                    build alone; a program whose flags follow a folder stops the
#                    build until configured again
#           compiler a replaced compiler file configures again; RUSTC naming
#                    another compiler at a reconfiguration is warned about; a
#                    launcher before the compiler in a native file is no RUSTC
#           cross    a cross file for x86_64-pc-windows-gnu (Debian's rustc
#                    behind a launcher, and MinGW-w64): the probes get that
#                    compiler and TARGET, each package the flags its program
#                    writes for it, and the programs are PE
#           pinned   a native file keeps the programs through a reconfiguration
#                    started from a shell whose PATH lacks them; without it, the
#                    failure names what works on that build folder, and both do
# BIN_DIR   directory of the built programs
# EXAMPLES  the examples folder, holding meson/, build_systems/ and workspace/
#           (read only)
# WORK_DIR  scratch directory in the build tree
#
# Needs meson (or MESON), ninja (or NINJA, which Meson then builds with too)
# and rustc (or RUSTC, which Meson then compiles with too) on PATH; without them it fails. The cross step needs
# /usr/bin/rustc with the x86_64-pc-windows-gnu standard library and MinGW-w64.
set -euo pipefail
# shellcheck source=scripts/workspace_packages.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/workspace_packages.sh"
# shellcheck source=tests/expected_flags.sh
. "$(dirname "${BASH_SOURCE[0]}")/../expected_flags.sh"
tests_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=tests/build_systems.sh
. "$tests_dir/../build_systems.sh"

meson=${MESON:-meson}
begin "$meson" meson "$@"

# Checks that pellam built in BUILD embeds the extensions of PELLAM_ROOT.
check_pellam() { # BUILD PELLAM_ROOT
  "$meson" test -C "$1" --print-errorlogs pellam_tests >"$1/pellam-test.log" 2>&1 \
    || { cat "$1/pellam-test.log"; fail "pellam's tests failed in $1"; }
  check_embedded "$1/pellam_extensions" "$2"
}

# A native file pinning every program to its path in DIR.
native_file() { # DIR FILE
  local package
  {
    echo '[binaries]'
    for package in "${workspace_packages[@]}"; do
      echo "${probe_program[$package]} = '$1/${probe_program[$package]}'"
    done
  } >"$2"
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

case $step in
build)
  setup "$examples/meson" "$work/build" -Dprobe_bin_dir="$bin"
  if grep -E '^WARNING|^NOTICE|[Dd]eprecat' "$work/build.setup.log"; then fail "Meson warns when configuring (above)"; fi
  compile "$work/build" "$work/build.compile.log"
  echo "built: meson $("$meson" --version), $(grep '^Rust compiler' "$work/build.setup.log")"
  ;;

flags)
  check_example_flags "$work/build"
  ;;

pellam)
  [ -f "$work/build/build.ninja" ] || fail "no Meson build in $work; run the build step first"
  check_pellam "$work/build" "$workspace/pellam"
  ;;

rerun)
  scratch rerun
  build=$dir/build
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

  # A pellam-gen that names no folder: a new extension is seen at the next
  # configuration, asked for as the README says, from another folder.
  add_extension "$copy/pellam" OES_added_later
  (cd / && "$ninja" -C "$build" reconfigure) >"$dir/reconfigure.log" 2>&1 \
    || { cat "$dir/reconfigure.log"; fail "ninja -C $build reconfigure failed"; }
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
  expect_no_configuration() { # WHAT TEXTS OPTION...
    local what=$1 texts=$2 build
    attempt=$((attempt + 1))
    build=$dir/build-$attempt
    shift 2
    expect_failure "$what" "$texts" "$build.log" "$meson" setup "$build" "$examples/meson" "$@"
    [ ! -e "$build/build.ninja" ] || fail "$what: a build was written ($build/build.ninja)"
  }

  # pellam-gen cannot list a registry that is not there.
  copy_workspace "$dir/workspace"
  rm -rf "$dir/workspace/pellam/api_webgl"
  expect_no_configuration "pellam-gen without its registry" \
    "$(printf '%s\n' "pellam: the build probe $bin/pellam-gen failed with status 101:" \
         "pellam-gen: error: listing $dir/workspace/pellam/api_webgl/extensions: ")" \
    -Dprobe_bin_dir="$bin" -Dworkspace="$dir/workspace"

  # A program that writes a flag, then fails: the flag is not used either.
  copy_programs "$dir/failing"
  wrap_program "$dir/failing" mirel-probe 'echo cargo:rustc-cfg=ops_bound
echo "mirel-probe: error: writing to standard output: No space left on device" >&2
exit 101'
  expect_no_configuration "mirel-probe failing after a flag" \
    "$(printf '%s\n' "mirel: the build probe $dir/failing/mirel-probe failed with status 101:" \
         'mirel-probe: error: writing to standard output: No space left on device')" \
    -Dprobe_bin_dir="$dir/failing"

  # A line the build cannot act on stops it rather than be dropped.
  wrap_program "$dir/failing" mirel-probe 'echo cargo:rustc-link-lib=atomic'
  expect_no_configuration "mirel-probe asking for a library" \
    "mirel: $dir/failing/mirel-probe wrote a line this build does not handle: cargo:rustc-link-lib=atomic" \
    -Dprobe_bin_dir="$dir/failing"

  # One line for Cargo, which splits at line feeds only: a cfg rustc refuses.
  wrap_program "$dir/failing" mirel-probe "printf 'cargo:rustc-cfg=a\\034cargo:rustc-cfg=b\\n'"
  expect_no_configuration "mirel-probe writing a cfg with a separator inside" \
    "mirel: $dir/failing/mirel-probe asks for a cfg rustc refuses: 'cargo:rustc-cfg=a\\x1ccargo:rustc-cfg=b'" \
    -Dprobe_bin_dir="$dir/failing"
  wrap_program "$dir/failing" mirel-probe 'echo cargo:rustc-cfg'
  expect_no_configuration "mirel-probe writing a cfg without a value" \
    "mirel: $dir/failing/mirel-probe wrote a directive without \`=\`, which Cargo refuses: 'cargo:rustc-cfg'" \
    -Dprobe_bin_dir="$dir/failing"

  # OUT_DIR's folder cannot be made: one line, before any program runs.
  mkdir "$dir/blocked"
  touch "$dir/blocked/out"
  expect_failure "OUT_DIR's folder a file" "tarn: OUT_DIR $dir/blocked/out/tarn cannot be made: " \
    "$dir/blocked.log" "$meson" setup "$dir/blocked" "$examples/meson" -Dprobe_bin_dir="$dir/failing"
  if grep -q Traceback "$dir/blocked.log"; then fail "OUT_DIR's folder a file: a traceback (log: $dir/blocked.log)"; fi

  # No programs where the option points: the message names what works.
  mkdir "$dir/empty"
  expect_no_configuration "no programs in probe_bin_dir" \
    "$(printf '%s\n' "tarn: the build probe tarn-probe was not found in $dir/empty." \
         "meson configure BUILD -Dprobe_bin_dir=/absolute/path" \
         "[binaries] tarn-probe = '/absolute/path/tarn-probe'" 'meson setup --wipe --native-file FILE BUILD SOURCE')" \
    -Dprobe_bin_dir="$dir/empty"
  ;;

staging)
  # A reconfiguration that pellam-gen stops half-way (an extension folder whose
  # name is not UTF-8) leaves the manifest of the last one that succeeded: once
  # the folder is gone, the build works again without configuring.
  dir=$work/staging copy=$work/staging/workspace build=$work/staging/build
  rm -rf "$dir"
  mkdir -p "$dir"
  copy_workspace "$copy"
  setup "$examples/meson" "$build" -Dprobe_bin_dir="$bin" -Dworkspace="$copy"
  compile "$build" "$dir/build-0.log"
  manifest=$build/out/pellam/webgl_exts.rs
  cp "$manifest" "$dir/manifest.good"
  bad=$copy/pellam/api_webgl/extensions/$'OES_bad\xff'
  mkdir "$bad"
  expect_failure "a reconfiguration with a non-UTF-8 extension folder" \
    "$(printf '%s\n' "pellam: the build probe $bin/pellam-gen failed with status 101:" 'pellam-gen: error: ')" \
    "$dir/reconfigure.log" "$ninja" -C "$build" reconfigure
  cmp -s "$manifest" "$dir/manifest.good" \
    || fail "the failed run left another manifest: $(head -c 300 "$manifest" || true)"
  echo "the manifest is the one of the last configuration that succeeded"
  rmdir "$bad"
  compile "$build" "$dir/build-1.log"
  check_pellam "$build" "$copy/pellam"
  ;;

unchanged | unchanged-quoted)
  # A build with nothing changed compiles nothing again, nor does one after a
  # reconfiguration whose programs answer the same, which rewrites no
  # generated file whose bytes stay. unchanged on a registry without the
  # folders named with ' or &, which ninja before 1.13 cannot read back from
  # the compiler's list (README: pellam compiles again on every build);
  # unchanged-quoted on the example's own, with a ninja that reads them.
  dir=$work/$step copy=$work/$step/workspace build=$work/$step/build
  rm -rf "$dir"
  mkdir -p "$dir"
  copy_workspace "$copy"
  if [ "$step" = unchanged ]; then registry_for_ninja "$copy/pellam" drop; else registry_for_ninja "$copy/pellam" keep; fi
  setup "$examples/meson" "$build" -Dprobe_bin_dir="$bin" -Dworkspace="$copy"
  compile "$build" "$dir/build-0.log"
  changes='Compiling|older than most recent input'
  expect_nothing_compiles "$build" "a build with nothing changed" "$changes" "$dir/explain-0.log"
  "$ninja" -C "$build" reconfigure >"$dir/reconfigure.log" 2>&1 \
    || { cat "$dir/reconfigure.log"; fail "ninja -C $build reconfigure failed"; }
  expect_nothing_compiles "$build" "a reconfiguration with the same answers" "$changes" "$dir/explain-1.log"
  ;;

copy)
  # A new project made as examples/meson/README.md says: its packages in
  # crates/ (ondra without build.rs), the files its copy block copies, its
  # meson_options.txt, and its meson.build with the copied block pasted.
  dir=$work/copy project=$work/copy/project
  rm -rf "$dir"
  mkdir -p "$dir"
  new_user_project "$project"
  readme=$examples/meson/README.md section="Using the block in another project"
  readme_block "$readme" "$section" sh 1 >"$dir/copy.sh"
  readme_block "$readme" "$section" meson 1 >"$project/meson_options.txt"
  readme_block "$readme" "$section" meson 2 >"$dir/meson.build"
  grep -q "^option('probe_bin_dir'" "$project/meson_options.txt" || fail "no meson_options.txt block in $readme"
  # The block's probes= names the checkout: here, this one.
  (cd "$project" && bash -euo pipefail -c "$(sed 's|^probes=.*|probes=$1|' "$dir/copy.sh")" copy "$examples/..") \
    || fail "the copy block of $readme failed"
  block=$project/build_probes.block
  [ "$(grep -c . "$block")" -gt 20 ] || fail "the copy block of $readme copied no block of meson.build"
  placeholder='# (paste build_probes.block here)'
  grep -qxF "$placeholder" "$dir/meson.build" || fail "no placeholder in the meson.build block of $readme"
  awk -v placeholder="$placeholder" -v block="$block" \
    '$0 == placeholder { while ((getline line < block) > 0) print line; next } { print }' \
    "$dir/meson.build" >"$project/meson.build"
  native_file "$bin" "$dir/programs.ini"
  setup "$project" "$dir/build" --native-file "$dir/programs.ini"
  if grep '^WARNING' "$dir/build.setup.log"; then fail "Meson warns when configuring the new project (above)"; fi
  compile "$dir/build" "$dir/build.log"
  report=$("$dir/build/report") || fail "$dir/build/report failed"
  table_applies
  failures=0
  for package in tarn mirel ondra; do
    written=$(run_directly "$project/crates" "$package" | sed -n 's/^cargo:rustc-cfg=//p')
    reached=$(sed -n "s/^$package //p" <<<"$report")
    compare_flags "$package" "$written" "$reached" "$with_table" || failures=$((failures + 1))
  done
  [ "$failures" -eq 0 ] || fail "$failures package(s) of the new project got other flags"
  count=$(registry_names "$project/crates/pellam" | grep -c .)
  [ "$(sed -n 's/^pellam //p' <<<"$report")" = "$count" ] \
    || fail "the new project's pellam embeds [$(sed -n 's/^pellam //p' <<<"$report")] extensions, the registry holds $count"
  echo "pellam: $count extensions embedded"
  ;;

registry)
  scratch registry
  build=$dir/build
  watch_registry "$dir/bin" "$copy"
  switch_cavo "$dir/bin" "$copy"
  setup "$examples/meson" "$build" -Dprobe_bin_dir="$dir/bin" -Dworkspace="$copy"
  compile "$build" "$dir/build-0.log"
  check_pellam "$build" "$copy/pellam"
  round=0
  # Builds and checks that pellam embeds the registry, without configuring again.
  expect_embedded() { # WHAT
    round=$((round + 1))
    compile "$build" "$dir/build-$round.log"
    if grep -q 'Regenerating build files' "$dir/build-$round.log"; then
      fail "$1: Meson configured again (log: $dir/build-$round.log)"
    fi
    echo "$1:"
    check_pellam "$build" "$copy/pellam"
  }
  extensions=$copy/pellam/api_webgl/extensions
  add_extension "$copy/pellam" OES_added
  expect_embedded "an extension folder added"
  mv "$extensions/OES_added" "$extensions/OES_renamed"
  sed -i 's/OES_added/OES_renamed/g' "$extensions/OES_renamed/extension.xml"
  expect_embedded "an extension folder renamed"
  rm -r "$extensions/OES_renamed"
  expect_embedded "an extension folder removed"
  compile "$build" "$dir/build-again.log"
  if grep -q 'Generating pellam_probe' "$dir/build-again.log"; then
    fail "pellam-gen ran again with nothing changed (log: $dir/build-again.log)"
  fi
  echo "nothing changed: pellam-gen not run again"

  [ "$("$build/cavo_flags")" = atomic_cas ] || fail "cavo got [$("$build/cavo_flags")] before the switch"
  touch "$copy/cavo/switches/off"
  expect_failure "cavo-probe's flags changed with its folder" \
    "$(printf '%s\n' "asks for other flags or paths than at configure time" \
         "configure again: ninja -C $build reconfigure")" \
    "$dir/build-switched.log" "$meson" compile -C "$build"
  "$ninja" -C "$build" reconfigure >"$dir/reconfigure.log" 2>&1 \
    || { cat "$dir/reconfigure.log"; fail "ninja -C $build reconfigure failed"; }
  compile "$build" "$dir/build-reconfigured.log"
  [ -z "$("$build/cavo_flags")" ] || fail "cavo got [$("$build/cavo_flags")] after the switch"
  echo "cavo: no flag after the switch and a reconfiguration"
  ;;

compiler)
  # Meson compiling with a compiler file of the test's own: a script starting $RUSTC.
  dir=$work/compiler build=$work/compiler/build
  rm -rf "$dir"
  mkdir -p "$dir/rustc"
  real_rustc=$(command -v "$RUSTC")
  printf '%s\n' '#!/bin/sh' "exec '$real_rustc' \"\$@\"" >"$dir/rustc/rustc"
  chmod +x "$dir/rustc/rustc"
  RUSTC=$dir/rustc/rustc setup "$examples/meson" "$build" -Dprobe_bin_dir="$bin"
  grep -qF "RUSTC=$dir/rustc/rustc," "$build.setup.log" \
    || { cat "$build.setup.log"; fail "the probes were not given the compiler Meson uses"; }
  RUSTC=$dir/rustc/rustc compile "$build" "$dir/build-0.log"
  touch "$dir/rustc/rustc"
  RUSTC=$dir/rustc/rustc compile "$build" "$dir/build-1.log"
  grep -q 'Regenerating build files' "$dir/build-1.log" \
    || fail "the compiler file replaced: Meson did not configure again (log: $dir/build-1.log)"
  echo "the compiler file replaced: configured again"
  # Meson keeps the compiler of the first setup: a RUSTC naming another is said.
  RUSTC=$real_rustc "$ninja" -C "$build" reconfigure >"$dir/reconfigure.log" 2>&1 \
    || { cat "$dir/reconfigure.log"; fail "ninja -C $build reconfigure failed"; }
  grep -qF "WARNING: RUSTC=$real_rustc is not the compiler this build uses ($dir/rustc/rustc)" \
    "$dir/reconfigure.log" || { cat "$dir/reconfigure.log"; fail "no warning for RUSTC=$real_rustc"; }
  grep -qF 'meson setup --wipe' "$dir/reconfigure.log" || fail "the warning does not name --wipe"
  echo "RUSTC naming another compiler at a reconfiguration: warned"

  # A launcher before the compiler (a compiler cache): RUSTC is the compiler.
  printf '%s\n' '#!/bin/sh' 'exec "$@"' >"$dir/launcher"
  chmod +x "$dir/launcher"
  printf '%s\n' '[binaries]' "rust = ['$dir/launcher', 'rustc']" >"$dir/launcher.ini"
  setup "$examples/meson" "$dir/build-launcher" -Dprobe_bin_dir="$bin" --native-file "$dir/launcher.ini"
  grep -qF "RUSTC=$real_rustc," "$dir/build-launcher.setup.log" \
    || { cat "$dir/build-launcher.setup.log"; fail "the probes were not given the compiler behind the launcher"; }
  compile "$dir/build-launcher" "$dir/build-launcher.log"
  check_example_flags "$dir/build-launcher"
  ;;

cross)
  scratch_cross
  build=$dir/build
  # A launcher before the compiler (a compiler cache): RUSTC is the compiler.
  printf '%s\n' '#!/bin/sh' 'exec "$@"' >"$dir/launcher"
  chmod +x "$dir/launcher"
  cat >"$dir/cross.ini" <<CROSS
[binaries]
rust = ['$dir/launcher', '$cross_rustc', '--target', '$target']
c = 'x86_64-w64-mingw32-gcc'
ar = 'x86_64-w64-mingw32-ar'
strip = 'x86_64-w64-mingw32-strip'

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
CROSS
  setup "$examples/meson" "$build" --cross-file "$dir/cross.ini" -Dprobe_bin_dir="$dir/bin"
  grep -qF "Build probes (RUSTC=$cross_rustc, TARGET=$target)" "$build.setup.log" \
    || { cat "$build.setup.log"; fail "the probes were not given $cross_rustc and $target"; }
  grep -qF "WARNING: cavo: TARGET=$target" "$build.setup.log" \
    || { cat "$build.setup.log"; fail "cavo-probe was not given TARGET=$target"; }
  compile "$build" "$dir/build.log"
  # The flags each library was compiled with, from Meson's own account, and
  # those each program writes for that compiler and target.
  "$meson" introspect --targets "$build" >"$dir/targets.json"
  reached() {
    python3 -c '
import json, sys
for target in json.load(open(sys.argv[1])):
    if target["name"] == sys.argv[2] and target["type"] == "static library":
        words = target["target_sources"][0]["parameters"]
        print("\n".join(words[i + 1] for i, word in enumerate(words) if word == "--cfg"))
' "$dir/targets.json" "${1//-/_}"
  }
  probe_rustc=$cross_rustc probe_host=$target
  check_flags 0 reached
  check_windows_programs "$build"
  ;;

pinned)
  # The programs on PATH at the first setup, and not in the shell that builds
  # next: a reconfiguration then started by ninja must still find them.
  scratch pinned
  native_file "$dir/bin" "$dir/programs.ini"
  for pin in with without; do
    build=$dir/build-$pin options=()
    [ "$pin" = with ] && options=(--native-file "$dir/programs.ini")
    PATH=$dir/bin:$PATH setup "$examples/meson" "$build" -Dworkspace="$copy" "${options[@]}"
    PATH=$dir/bin:$PATH compile "$build" "$dir/build-$pin-0.log"
    touch "$copy/ondra/build.rs"
    if [ "$pin" = with ]; then
      compile "$build" "$dir/build-$pin-1.log"
      grep -q 'Regenerating build files' "$dir/build-$pin-1.log" || fail "Meson did not configure again"
      grep -qE '^ +tarn *: tarn-probe \[' "$dir/build-$pin-1.log" || fail "tarn-probe was not run again"
      echo "with a native file: configured again from a shell without the programs on PATH"
    else
      expect_failure "without a native file, the programs not on PATH" \
        "$(printf '%s\n' 'tarn: the build probe tarn-probe was not found on PATH.' \
             'meson configure BUILD -Dprobe_bin_dir=/absolute/path' \
             "[binaries] tarn-probe = '/absolute/path/tarn-probe'" 'meson setup --wipe --native-file FILE BUILD SOURCE')" \
        "$dir/build-$pin-1.log" "$meson" compile -C "$build"
      # What the message suggests works on this configured build folder: the
      # option, then (the option emptied again) a native file with --wipe.
      "$meson" configure "$build" -Dprobe_bin_dir="$dir/bin" >"$dir/configure.log" 2>&1 \
        || { cat "$dir/configure.log"; fail "meson configure BUILD -Dprobe_bin_dir=... failed"; }
      compile "$build" "$dir/build-$pin-2.log"
      grep -qE '^ +tarn *: tarn-probe \[' "$dir/build-$pin-2.log" || fail "tarn-probe was not run again"
      echo "meson configure BUILD -Dprobe_bin_dir=...: configured again and built"
      "$meson" configure "$build" -Dprobe_bin_dir= >"$dir/configure.log" 2>&1 \
        || { cat "$dir/configure.log"; fail "meson configure BUILD -Dprobe_bin_dir= failed"; }
      expect_failure "the option emptied" 'was not found on PATH' "$dir/build-$pin-3.log" \
        "$meson" compile -C "$build"
      "$meson" setup --wipe --native-file "$dir/programs.ini" "$build" "$examples/meson" >"$dir/wipe.log" 2>&1 \
        || { cat "$dir/wipe.log"; fail "meson setup --wipe --native-file FILE BUILD SOURCE failed"; }
      compile "$build" "$dir/build-$pin-4.log"
      echo "meson setup --wipe --native-file FILE BUILD SOURCE: configured and built"
    fi
  done
  ;;

*) fail "unknown step '$step'" ;;
esac
