#!/usr/bin/env bash
# End-to-end checks of the programs as Cargo build probes, on the example
# workspace.
#
#   cargo_workspace_test.sh STEP BIN_DIR WORKSPACE WORK_DIR
#
# STEP      build   build the workspace in WORK_DIR/target (the setup the
#                   flags and pellam steps need)
#           flags   each package's build output and flags match its program
#                   run directly
#           pellam  pellam's own tests: the manifest embeds the registry
#           rerun   on a copy of the workspace: Cargo reruns a probe when, and
#                   only when, the probe's rerun rule says so
# BIN_DIR   directory of the built programs (given to the shims as PROBE_BIN_DIR)
# WORKSPACE the example workspace (read only)
# WORK_DIR  scratch directory in the build tree
#
# Needs cargo and rustc on PATH (or CARGO / RUSTC set); without them it fails.
set -euo pipefail
# shellcheck source=scripts/workspace_packages.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/workspace_packages.sh"

joined() { paste -sd ' ' - <<<"$1"; }  # lines as one line of words

[ $# -eq 4 ] || fail "usage: $0 build|flags|pellam|rerun BIN_DIR WORKSPACE WORK_DIR"
step=$1 bin=$2 workspace=$3 work=$4
all_names=$(printf '%s\n' "${workspace_packages[@]}" | sort)

cargo=${CARGO:-cargo}
command -v "$cargo" >/dev/null 2>&1 \
  || fail "'$cargo' not found on PATH; these tests need Cargo (Debian: apt-get install cargo)"
command -v "$probe_rustc" >/dev/null 2>&1 \
  || fail "'$probe_rustc' not found on PATH; these tests need the Rust compiler"
[ -n "$probe_host" ] || fail "'$probe_rustc -vV' names no host triple"
export RUSTC=$probe_rustc  # Cargo compiles with it and hands it to the probes; the direct runs use it too
require_programs "$bin" "build the project first"
export PROBE_BIN_DIR=$bin
offline=(--offline --locked)
# The source workspace, built into WORK_DIR/target: Cargo writes nothing into it.
in_source=("${offline[@]}" --manifest-path "$workspace/Cargo.toml" --target-dir "$work/target")

# The lines PACKAGE's program writes when run the way Cargo runs it in WORKSPACE.
run_directly() { # WORKSPACE PACKAGE
  local out_dir
  out_dir=$(mktemp -d "$work/out.XXXXXX")
  run_as_cargo "$bin" "$1" "$2" "$out_dir" || fail "${probe_program[$2]} run directly failed"
  rm -rf "$out_dir"
}

# Packages whose build probe Cargo ran, from the "Running ..." lines of
# `cargo build -v`; fails on such a line it cannot attribute.
probes_run() { # LOG
  local line name
  # shellcheck disable=SC2016  # the backquotes are Cargo's
  { grep 'Running `.*build-script-build`' "$1" || true; } | while IFS= read -r line; do
    name=$(printf '%s\n' "$line" | sed -n 's|.*/\([^/]*\)-[0-9a-f]\{16\}/build-script-build`.*|\1|p')
    grep -qx -- "$name" <<<"$all_names" || fail "cannot tell the package of: $line"
    echo "$name"
  done | sort
}

case $step in
build)
  # A fresh target: the shims do not tell Cargo when a program is rebuilt.
  rm -rf "$work/target"
  mkdir -p "$work"
  # -vv makes Cargo echo every line a build probe writes, as "[package version] line".
  "$cargo" build -vv "${in_source[@]}" --workspace --all-targets \
    >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "cargo build failed"; }
  # Cargo older than 1.74 does not know the [lints] table and says so.
  if grep '^warning' "$work/build.log" | grep -v 'unused manifest key: lints'; then
    fail "the workspace builds with warnings (above)"
  fi
  echo "built: $("$cargo" --version), $("$RUSTC" --version)"
  ;;

flags)
  [ -f "$work/build.log" ] || fail "no build log in $work; run the build step first"
  failures=0 total=0
  for package in "${workspace_packages[@]}"; do
    program=${probe_program[$package]}
    direct=$(run_directly "$workspace" "$package")
    seen=$(sed -n "s/^\[$package [^]]*\] //p" "$work/build.log")
    if [ "$seen" != "$direct" ]; then
      echo "$package: Cargo read from its probe:"; printf '%s\n' "$seen"
      echo "but $program run directly writes:"; printf '%s\n' "$direct"
      failures=$((failures + 1))
    fi
    [ "$package" = pellam ] && continue
    expected=$(printf '%s\n' "$direct" | sed -n 's/^cargo:rustc-cfg=//p' | sort -u)
    reached=$("$cargo" run -q "${in_source[@]}" \
                -p "$package" --example "$(flags_example "$package")" | sort -u) \
      || fail "cargo run -p $package --example $(flags_example "$package") failed"
    if [ "$reached" != "$expected" ]; then
      echo "$package: flags that reached the crate: [$(joined "$reached")]," \
           "flags $program sets: [$(joined "$expected")]"
      failures=$((failures + 1))
    else
      echo "$package: [$(joined "$reached")]"
    fi
    total=$((total + $(printf '%s' "$expected" | grep -c . || true)))
  done
  [ "$failures" -eq 0 ] || fail "$failures package(s) differ from their programs"
  [ "$total" -gt 0 ] || fail "the programs set no flag with $RUSTC; nothing was compared"
  ;;

pellam)
  "$cargo" test "${in_source[@]}" -p pellam \
    || fail "pellam's tests failed"
  ;;

rerun)
  copy=$work/rerun/workspace target=$work/rerun/target
  rm -rf "$work/rerun"
  mkdir -p "$work/rerun"
  cp -R "$workspace" "$copy"
  rm -rf "$copy/target"
  round=0
  # Builds the copy and checks that exactly the EXPECTED packages ran their probe.
  expect_runs() { # WHAT EXPECTED
    round=$((round + 1))
    local log=$work/rerun/build-$round.log ran
    (cd "$copy" && "$cargo" build -v "${offline[@]}" --workspace --target-dir "$target") >"$log" 2>&1 \
      || { cat "$log"; fail "cargo build failed ($1)"; }
    ran=$(probes_run "$log")
    if [ "$ran" != "$2" ]; then
      fail "$1: Cargo ran the probes of [$(joined "$ran")], expected [$(joined "$2")] (log: $log)"
    fi
    echo "$1: probes run: [$(joined "$ran")]"
  }

  # A probe that names no file to watch is rerun on any change in its
  # package; one that names files only when one of those changes.
  any_change=() lib_change=()
  for package in "${workspace_packages[@]}"; do
    lines=$(run_directly "$copy" "$package")
    if ! grep -q '^cargo:rerun-if-' <<<"$lines"; then
      any_change+=("$package") lib_change+=("$package")
    elif grep -qx 'cargo:rerun-if-changed=src/lib.rs' <<<"$lines"; then
      lib_change+=("$package")
    fi
  done
  rerun_on_lib=$(printf '%s\n' "${lib_change[@]}" | sort)
  narrowed=$(comm -23 <(echo "$all_names") <(echo "$rerun_on_lib"))
  if [ -z "$rerun_on_lib" ] || [ -z "$narrowed" ]; then
    fail "need probes of both kinds, rerun on any change and narrowed, to compare"
  fi
  printf '%s\n' "${any_change[@]}" | grep -qx pellam \
    || fail "pellam-gen names files to watch; a new extension would not rerun it"

  expect_runs "first build" "$all_names"
  expect_runs "nothing changed" ""
  for package in "${workspace_packages[@]}"; do touch "$copy/$package/src/lib.rs"; done
  expect_runs "src/lib.rs of every package touched" "$rerun_on_lib"
  # Without PROBE_BIN_DIR the shims find the programs on PATH, as installed ones.
  mkdir -p "$work/rerun/bin"
  for package in "${workspace_packages[@]}"; do
    ln -s "$bin/${probe_program[$package]}" "$work/rerun/bin/${probe_program[$package]}"
  done
  unset PROBE_BIN_DIR
  export PATH=$work/rerun/bin:$PATH
  expect_runs "PROBE_BIN_DIR unset, programs on PATH" "$all_names"
  added=$copy/pellam/api_webgl/extensions/OES_added_later
  mkdir "$added"
  printf '<extension href="OES_added_later/">\n  <name>OES_added_later</name>\n</extension>\n' \
    >"$added/extension.xml"
  expect_runs "extension added to pellam" "pellam"
  # pellam's tests compare the embedded files with the registry, now holding the new one.
  (cd "$copy" && "$cargo" test -q "${offline[@]}" --target-dir "$target" -p pellam) \
    || fail "pellam does not embed the registry after an extension was added"
  ;;

*) fail "unknown step '$step'" ;;
esac
