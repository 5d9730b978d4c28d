#!/usr/bin/env bash
# Builds that must not go stale, with real Cargo, in fresh packages outside
# the project's tree.
#
#   stale_build_test.sh STEP BIN_DIR SOURCE_ROOT
#
# STEP          compiler  a package using the crate, built again after each change
#                         of one variable that picks the C++ compiler, its flags or
#                         the archiver (plain, HOST_, _<target> with dashes and with
#                         underscores), or that the compiler reads under its plain
#                         name (CPLUS_INCLUDE_PATH): each change rebuilds the crate's C++ with
#                         what the variable names, and a build with nothing changed
#                         rebuilds nothing; its build script prints a line before
#                         the call, which reaches Cargo first
#               registry  pellam's case: an extension folder renamed, deleted, or
#                         copied in with old modification times, each followed by a
#                         build whose manifest lists the registry as it now is;
#                         once with the crate, once through the shim running the
#                         installed pellam-gen
# BIN_DIR       directory of the built programs, for the shim
# SOURCE_ROOT   the project's root: the crate and examples/shim (read only)
#
# The toolchain is CARGO and RUSTC (default: cargo and rustc on PATH). The
# packages live in a temporary folder, removed unless the test fails.
set -euo pipefail
# shellcheck source=tests/cargo/cargo_test_tools.sh
. "$(dirname "${BASH_SOURCE[0]}")/cargo_test_tools.sh"

[ $# -eq 3 ] || fail "usage: $0 STEP BIN_DIR SOURCE_ROOT"
step=$1 bin=$(cd "$2" && pwd) root=$(cd "$3" && pwd)
require_cargo
cargo=${CARGO:-cargo}
export RUSTC=$probe_rustc
scratch_folder stale-build
target=$scratch/target
round=0

# TEXT as a TOML basic string.
toml_string() {
  local text=${1//\\/\\\\}
  printf '"%s"' "${text//\"/\\\"}"
}

# A package PACKAGE in the scratch folder whose build.rs is BUILD_RS, with
# DEPENDENCY (a [build-dependencies] line, or nothing) and LIB_RS.
make_package() { # PACKAGE BUILD_RS DEPENDENCY LIB_RS
  mkdir -p "$scratch/$1/src"
  printf '[package]\nname = "%s"\nversion = "0.1.0"\nedition = "2021"\npublish = false\n\n[build-dependencies]\n%s\n' \
    "$1" "$3" >"$scratch/$1/Cargo.toml"
  printf '%s\n' "$2" >"$scratch/$1/build.rs"
  printf '%s\n' "$4" >"$scratch/$1/src/lib.rs"
}

# Builds PACKAGE with the variables ASSIGNMENTS... on top of the environment
# (names with a dash, such as CXX_x86_64-unknown-linux-gnu, cannot be
# exported by the shell); sets `log` to the build's log.
build() { # PACKAGE ASSIGNMENTS...
  local package=$1
  shift
  round=$((round + 1))
  log=$scratch/build-$round.log
  (cd "$scratch/$package" && env "$@" "$cargo" build -v "${cargo_source_args[@]}" --target-dir "$target") \
    >"$log" 2>&1 || { cat "$log" >&2; fail "cargo build of $package failed (log: $log)"; }
}

# True when Cargo ran the build script of PACKAGE in the build that wrote LOG.
ran_build_script() { # LOG PACKAGE
  # shellcheck disable=SC2016  # the backquotes are Cargo's
  grep -q "Running \`[^\`]*/build/$2-[0-9a-f]*/build-script-build\`" "$1"
}

case $step in
compiler)
  # A line of the build script's own before the call, as crate/README.md allows.
  make_package user 'fn main() {
    println!("cargo:rustc-env=PRINTED_BEFORE=1");
    build_probes::lumen_core_probe()
}' "build-probes = { path = $(toml_string "$root") }" ''
  # The lock of the example workspace: the oldest cc the crate supports,
  # 1.0.73, which tells Cargo of no variable it reads.
  cp "$root/examples/workspace/Cargo.lock" "$scratch/user/"
  tools=$scratch/tools
  mkdir -p "$tools" "$scratch/include"
  real_cxx=$(command -v c++ || command -v g++) || fail "no C++ compiler (c++ or g++) on PATH"
  real_ar=$(command -v ar) || fail "no ar on PATH"
  # Each tool records its arguments in a log of its own name, then runs the real one.
  for tool in cxx-plain cxx-host cxx-under cxx-dash ar-plain ar-host ar-under ar-dash; do
    case $tool in cxx-*) real=$real_cxx ;; *) real=$real_ar ;; esac
    printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/%s.log"\nexec "%s" "$@"\n' "$tools" "$tool" "$real" >"$tools/$tool"
    chmod +x "$tools/$tool"
  done
  underscored=$(tr -- '-.' '__' <<<"$probe_host")

  build user
  ran_build_script "$log" build-probes || fail "first build: the crate's build script did not run"
  output=$(cat "$(find "$target/debug/build" -path '*/user-*/output')")
  [ "$output" = $'cargo:rustc-env=PRINTED_BEFORE=1\ncargo:rerun-if-changed=build.rs' ] \
    || fail "Cargo read from the build script: [$output]"
  echo "ok: the build script's own line reached Cargo before the program's"
  build user
  ! ran_build_script "$log" build-probes || fail "nothing changed, yet the crate's build script ran again (log: $log)"
  echo "ok: nothing changed, nothing rebuilt"

  # Each row sets one more variable, one that takes precedence over those
  # before it, so that the C++ is compiled or archived with what it names:
  # ASSIGNMENT  TOOL-LOG  TEXT-ON-THE-COMPILE-LINE
  rows=(
    "CXX=$tools/cxx-plain" cxx-plain ''
    "HOST_CXX=$tools/cxx-host" cxx-host ''
    "CXX_$underscored=$tools/cxx-under" cxx-under ''
    "CXX_$probe_host=$tools/cxx-dash" cxx-dash ''
    "CXXFLAGS=-DSTALE_PLAIN" cxx-dash -DSTALE_PLAIN
    "HOST_CXXFLAGS=-DSTALE_HOST" cxx-dash -DSTALE_HOST
    "CXXFLAGS_$underscored=-DSTALE_UNDER" cxx-dash -DSTALE_UNDER
    "CXXFLAGS_$probe_host=-DSTALE_DASH" cxx-dash -DSTALE_DASH
    # Read by the compiler itself, under this name alone.
    "CPLUS_INCLUDE_PATH=$scratch/include" cxx-dash ''
    "AR=$tools/ar-plain" ar-plain ''
    "HOST_AR=$tools/ar-host" ar-host ''
    "AR_$underscored=$tools/ar-under" ar-under ''
    "AR_$probe_host=$tools/ar-dash" ar-dash ''
  )
  # Every row is checked, so that a failure shows all the variables missed.
  set_so_far=() failures=0
  for ((i = 0; i < ${#rows[@]}; i += 3)); do
    assignment=${rows[i]} tool_log=$tools/${rows[i + 1]}.log text=${rows[i + 2]}
    variable=${assignment%%=*}
    set_so_far+=("$assignment")
    rm -f "$tools"/*.log
    build user "${set_so_far[@]}"
    if ! ran_build_script "$log" build-probes; then
      echo "FAILED: $variable set: Cargo kept the crate's old objects (log: $log)"
    elif [ ! -s "$tool_log" ]; then
      echo "FAILED: $variable set: ${rows[i + 1]} was not run"
    elif [ -n "$text" ] && ! grep -e 'build_probes\.cc' "$tool_log" | grep -q -e "$text"; then
      echo "FAILED: $variable set: the C++ was compiled without $text"
    else
      echo "ok: $variable set, the crate rebuilt with it"
      continue
    fi
    failures=$((failures + 1))
  done
  build user
  if ran_build_script "$log" build-probes; then
    echo "ok: every variable unset again, the crate rebuilt"
  else
    echo "FAILED: every variable unset again: the crate was not rebuilt"
    failures=$((failures + 1))
  fi
  [ "$failures" -eq 0 ] || fail "$failures change(s) left the crate's objects stale"
  ;;

registry)
  shim_build_rs=$(sed 's/^const PROGRAM: &str = .*/const PROGRAM: \&str = "pellam-gen";/' \
    "$root/examples/shim/build.rs")
  lib_rs='pub static EXTENSIONS: &[&[u8]] = include!(concat!(env!("OUT_DIR"), "/webgl_exts.rs"));'
  make_package crate-user 'fn main() { build_probes::pellam_gen() }' \
    "build-probes = { path = $(toml_string "$root") }" "$lib_rs"
  cp "$root/examples/workspace/Cargo.lock" "$scratch/crate-user/"
  make_package shim-user "$shim_build_rs" '' "$lib_rs"
  # Made elsewhere long ago, to be copied in with its times kept.
  old=$scratch/old/EXT_copied_in
  mkdir -p "$old"
  echo '<extension/>' >"$old/extension.xml"
  touch -d '2001-02-03 04:05:06' "$old/extension.xml" "$old"

  for package in crate-user shim-user; do
    registry=$scratch/$package/api_webgl/extensions
    env=()
    [ "$package" = shim-user ] && env=("PROBE_BIN_DIR=$bin")
    for name in EXT_kept EXT_renamed_later EXT_deleted_later; do
      mkdir -p "$registry/$name"
      echo "<extension name=\"$name\"/>" >"$registry/$name/extension.xml"
    done

    # Builds and checks that the manifest lists exactly the NAMES.
    expect_manifest() { # WHAT NAMES...
      local what=$1 manifests listed wanted
      shift
      build "$package" "${env[@]}"
      ran_build_script "$log" "$package" || fail "$package, $what: pellam-gen was not run again (log: $log)"
      manifests=$(find "$target/debug/build" -path "*/$package-*/out/webgl_exts.rs")
      [ "$(grep -c . <<<"$manifests")" -eq 1 ] || fail "$package: expected one manifest, found [$manifests]"
      listed=$(sed -n 's|.*/api_webgl/extensions/\([^/]*\)/extension\.xml.*|\1|p' "$manifests" | sort)
      wanted=$(printf '%s\n' "$@" | sort)
      [ "$listed" = "$wanted" ] \
        || fail "$package, $what: the manifest lists [$(paste -sd ' ' - <<<"$listed")], the registry holds [$*]"
      echo "ok: $package, $what: the manifest lists [$*]"
    }

    expect_manifest "first build" EXT_deleted_later EXT_kept EXT_renamed_later
    build "$package" "${env[@]}"
    ! ran_build_script "$log" "$package" || fail "$package: nothing changed, yet pellam-gen ran again"
    echo "ok: $package, nothing changed: pellam-gen not run"
    mv "$registry/EXT_renamed_later" "$registry/EXT_renamed"
    expect_manifest "folder renamed" EXT_deleted_later EXT_kept EXT_renamed
    rm -r "$registry/EXT_deleted_later"
    expect_manifest "folder deleted" EXT_kept EXT_renamed
    cp -a "$old" "$registry/"
    expect_manifest "folder copied in with old times" EXT_copied_in EXT_kept EXT_renamed
  done
  ;;

*) fail "unknown step '$step'" ;;
esac
