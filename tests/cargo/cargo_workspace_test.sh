#!/usr/bin/env bash
# End-to-end checks of the build-probes crate: the example workspace built by
# Cargo, each package's build script compiling and running its program from
# source, with none of the programs installed.
#
#   cargo_workspace_test.sh STEP BIN_DIR SOURCE_ROOT WORK_DIR
#
# STEP          build          build the workspace in WORK_DIR/target (the setup of
#                              the steps below but package); checks that no program
#                              is on PATH and PROBE_BIN_DIR is unset, that Cargo
#                              compiled the lockfile's cc from the chosen source,
#                              and that the crate listed the sources of its unit
#                              as the CMake build in BIN_DIR/.. lists them
#               flags          each package's build output and flags match its
#                              program run directly, and the table of expected flags
#               pellam         pellam's own tests: the manifest embeds the registry
#               build-scripts  copies the build scripts Cargo made into
#                              WORK_DIR/build-scripts under the programs' names, for
#                              the black-box tests to run instead of the programs
#               rerun          on a copy of crate and workspace: Cargo reruns a
#                              probe when, and only when, its rerun rule says so;
#                              a program's source edited reaches its package
#               docs           each package's [lints.rust] table is the one
#                              crate/README.md gives; the crate's doc tests pass,
#                              and rustdoc and clippy find nothing in the crate
#                              and its build script
#               package        the crate packed by `cargo package` holds every
#                              source it compiles, and the packed crate builds
#                              with cc from the chosen source
#               registry-check the check whether Cargo reaches the registry gives up,
#                              saying why, when the registry never answers (Cargo
#                              sent to a proxy on this machine that accepts and is silent)
#               newest-cc      on a copy of crate and workspace: `cargo update -p cc`
#                              takes the newest cc 1.x of the registry, and the
#                              workspace builds and probes with it; clippy finds
#                              nothing in the crate with it
#               shim           a copy of the workspace whose build scripts run the
#                              installed programs (examples/shim/build.rs) instead
#               cross          the workspace built for x86_64-pc-windows-gnu: the
#                              build scripts are compiled for and run on this machine
# BIN_DIR       directory of the built programs, run directly for comparison
# SOURCE_ROOT   the project's root: the crate, and examples/workspace (read only)
# WORK_DIR      scratch directory in the build tree, one per toolchain
#
# The toolchain is CARGO and RUSTC (default: cargo and rustc on PATH); the
# crates come from where PROBE_CARGO_SOURCE says (scripts/workspace_packages.sh).
set -euo pipefail
# shellcheck source=tests/cargo/cargo_test_tools.sh
. "$(dirname "${BASH_SOURCE[0]}")/cargo_test_tools.sh"
# shellcheck source=tests/expected_flags.sh
. "$(dirname "${BASH_SOURCE[0]}")/../expected_flags.sh"

joined() { paste -sd ' ' - <<<"$1"; }  # lines as one line of words

[ $# -eq 4 ] || fail "usage: $0 STEP BIN_DIR SOURCE_ROOT WORK_DIR"
step=$1 bin=$2 root=$3 work=$4
workspace=$root/examples/workspace
all_names=$(printf '%s\n' "${workspace_packages[@]}" | sort)

require_cargo
cargo=${CARGO:-cargo}
command -v "$probe_rustc" >/dev/null 2>&1 \
  || fail "'$probe_rustc' not found on PATH; these tests need the Rust compiler"
[ -n "$probe_host" ] || fail "'$probe_rustc -vV' names no host triple"
export RUSTC=$probe_rustc  # Cargo compiles with it and hands it to the probes; the direct runs use it too
unset PROBE_BIN_DIR
locked=(--locked "${cargo_source_args[@]}")
cargo_home=${CARGO_HOME:-$HOME/.cargo}
# The source workspace, built into WORK_DIR/target: Cargo writes nothing into it.
in_source=("${locked[@]}" --manifest-path "$workspace/Cargo.toml" --target-dir "$work/target")

# The lines PACKAGE's program writes when run the way Cargo runs it in WORKSPACE.
run_directly() { program_lines "$bin" "$1" "$2" "$work"; }  # WORKSPACE PACKAGE

# Packages whose build probe Cargo ran, from the "Running ..." lines of
# `cargo build -v`; fails on such a line it cannot attribute. The crate's own
# build script, which compiles the programs, is not a probe.
probes_run() { # LOG
  local line name
  # shellcheck disable=SC2016  # the backquotes are Cargo's
  { grep 'Running `.*build-script-build`' "$1" || true; } | while IFS= read -r line; do
    name=$(printf '%s\n' "$line" | sed -n 's|.*/\([^/]*\)-[0-9a-f]\{16\}/build-script-build`.*|\1|p')
    [ "$name" = build-probes ] && continue
    grep -qx -- "$name" <<<"$all_names" || fail "cannot tell the package of: $line"
    echo "$name"
  done | sort
}

# The one file below BUILD_DIR (the "build" folder of a target directory)
# named NAME in a build folder of PACKAGE.
package_build_file() { # BUILD_DIR PACKAGE NAME
  local found
  found=$(find "$1" -path "*/$2-[0-9a-f]*/$3" -type f)
  [ "$(printf '%s' "$found" | grep -c .)" -eq 1 ] \
    || fail "expected one $3 of $2 under $1, found: [$(joined "$found")]"
  echo "$found"
}

# The build script Cargo compiled for PACKAGE: its folder holds the program,
# the other one its OUT_DIR and what it wrote.
build_script_of() { package_build_file "$1" "$2" build-script-build; }  # BUILD_DIR PACKAGE

# What PACKAGE's build script wrote on its last run, as Cargo kept it.
script_output() { cat "$(package_build_file "$1" "$2" output)"; }  # BUILD_DIR PACKAGE

# Counts the packages whose build script, as Cargo kept its output below
# BUILD_DIR, wrote other lines than their program run directly in WORKSPACE.
differing_scripts() { # BUILD_DIR WORKSPACE
  local package seen direct failures=0
  for package in "${workspace_packages[@]}"; do
    direct=$(run_directly "$2" "$package")
    seen=$(script_output "$1" "$package")
    if [ "$seen" != "$direct" ]; then
      echo "$package: Cargo read from its build script:" >&2; printf '%s\n' "$seen" >&2
      echo "but ${probe_program[$package]} run directly writes:" >&2; printf '%s\n' "$direct" >&2
      failures=$((failures + 1))
    fi
  done
  echo "$failures"
}

# The cc crate Cargo compiled, by the "Running" line of a `cargo build -v`
# LOG: the folder of its sources, named cc-VERSION. Fails unless it came
# from where PROBE_CARGO_SOURCE says and, when given, is at VERSION.
cc_compiled() { # LOG [VERSION]
  local dir
  # shellcheck disable=SC2016  # the backquote is Cargo's
  dir=$(grep -o -- '--crate-name cc [^`]*' "$1" | grep -o '[^ ]*/cc-[0-9][^/ ]*/src/lib\.rs' \
          | sed 's|/src/lib\.rs$||' | sort -u)
  [ "$(grep -c . <<<"$dir")" -eq 1 ] || fail "expected one cc crate compiled, found [$(joined "$dir")] (log: $1)"
  case $cargo_source in
    registry) [[ $dir == "$cargo_home"/registry/src/*/cc-* ]] \
                || fail "cc was compiled from $dir, not from the registry's downloads in $cargo_home" ;;
    debian) [[ $dir == "$debian_crates"/cc-* ]] \
              || fail "cc was compiled from $dir, not from Debian's crates in $debian_crates" ;;
  esac
  [ $# -eq 1 ] || [ "${dir##*/cc-}" = "$2" ] || fail "cc ${dir##*/cc-} was compiled, expected $2"
  echo "cc ${dir##*/cc-} from $dir"
}

# The crate as it would be published, and the workspace at its place beside it, in DEST.
copy_crate_and_workspace() { # DEST
  # The crate as it would be published, and the workspace at its place beside it.
  packed_crate_copy "$root" "$1"
  mkdir -p "$1/examples"
  cp -R "$workspace" "$1/examples/workspace"
  rm -rf "$1/examples/workspace/target"
}

case $step in
build)
  for package in "${workspace_packages[@]}"; do
    ! command -v "${probe_program[$package]}" >/dev/null 2>&1 \
      || fail "${probe_program[$package]} is on PATH; the crate must not need it"
  done
  # A fresh target: every build script compiled and run from nothing.
  rm -rf "$work/target"
  mkdir -p "$work"
  "$cargo" build -v "${in_source[@]}" --workspace --all-targets \
    >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "cargo build failed"; }
  # Cargo older than 1.74 does not know the [lints] table and says so.
  if grep '^warning' "$work/build.log" | grep -v 'unused manifest key: lints'; then
    fail "the workspace builds with warnings (above)"
  fi
  # As a user's Cargo builds it: the lockfile's cc, fetched from the registry
  # (or Debian's, when forced), never one found lying around.
  cc=$(cc_compiled "$work/build.log" "$(locked_version "$workspace/Cargo.lock" cc)")
  # The crate compiled the sources the CMake build compiles in its unit.
  listed=("$work"/target/debug/build/build-probes-*/out/build_probes_sources.inc)
  [ ${#listed[@]} -eq 1 ] && [ -f "${listed[0]}" ] || fail "no one list of the unit's sources in $work/target"
  # The same lines in each part, whatever order each folder was listed in.
  by_part() { awk '/^#(ifdef|else|endif)/ { part++ } { printf "%04d %s\n", part, $0 }' "$1" | LC_ALL=C sort; }
  diff <(by_part "${listed[0]}") <(by_part "$bin/../crate/build_probes_sources.inc") \
    || fail "the crate's list of sources differs from the CMake build's: ${listed[0]}"
  echo "built: $("$cargo" --version), $("$RUSTC" --version), $cc"
  ;;

flags)
  [ -f "$work/build.log" ] || fail "no build log in $work; run the build step first"
  total=0
  failures=$(differing_scripts "$work/target/debug/build" "$workspace")
  expected_flags_apply && with_table=1 || with_table=0
  for package in "${workspace_packages[@]}"; do
    [ "${probe_kind[$package]}" = generator ] && continue
    direct=$(run_directly "$workspace" "$package")
    written=$(sed -n 's/^cargo:rustc-cfg=//p' <<<"$direct")
    reached=$("$cargo" run -q "${in_source[@]}" -p "$package" --example "$(flags_example "$package")") \
      || fail "cargo run -p $package --example $(flags_example "$package") failed"
    compare_flags "$package" "$written" "$reached" "$with_table" || failures=$((failures + 1))
    total=$((total + $(printf '%s' "$written" | grep -c . || true)))
  done
  [ "$failures" -eq 0 ] || fail "$failures package(s) differ from their programs"
  [ "$total" -gt 0 ] || fail "the programs set no flag with $RUSTC; nothing was compared"
  [ "$with_table" = 1 ] || echo "note: $("$RUSTC" --version) on $probe_host: not compared with examples/workspace/expected_flags.txt"
  ;;

pellam)
  "$cargo" test "${in_source[@]}" -p pellam \
    || fail "pellam's tests failed"
  ;;

build-scripts)
  [ -f "$work/build.log" ] || fail "no build log in $work; run the build step first"
  rm -rf "$work/build-scripts"
  mkdir -p "$work/build-scripts"
  for package in "${workspace_packages[@]}"; do
    cp "$(build_script_of "$work/target/debug/build" "$package")" "$work/build-scripts/${probe_program[$package]}"
  done
  echo "the build scripts of $("$cargo" --version) in $work/build-scripts"
  ;;

rerun)
  copy=$work/rerun/source target=$work/rerun/target
  rm -rf "$work/rerun"
  copy_crate_and_workspace "$copy"
  round=0
  # Builds the copy and checks that exactly the EXPECTED packages ran their probe.
  expect_runs() { # WHAT EXPECTED
    round=$((round + 1))
    local log=$work/rerun/build-$round.log ran
    (cd "$copy/examples/workspace" && "$cargo" build -v "${locked[@]}" --workspace --target-dir "$target") \
      >"$log" 2>&1 || { cat "$log"; fail "cargo build failed ($1)"; }
    ran=$(probes_run "$log")
    if [ "$ran" != "$2" ]; then
      fail "$1: Cargo ran the probes of [$(joined "$ran")], expected [$(joined "$2")] (log: $log)"
    fi
    echo "$1: probes run: [$(joined "$ran")]"
  }

  # A probe that names nothing to watch is rerun on any change in its
  # package; one that names files or folders only when one of those changes.
  lib_change=()
  for package in "${workspace_packages[@]}"; do
    lines=$(run_directly "$copy/examples/workspace" "$package")
    if ! grep -q '^cargo:rerun-if-' <<<"$lines" || grep -qx 'cargo:rerun-if-changed=src/lib.rs' <<<"$lines"; then
      lib_change+=("$package")
    fi
  done
  rerun_on_lib=$(printf '%s\n' "${lib_change[@]}" | sort)
  narrowed=$(comm -23 <(echo "$all_names") <(echo "$rerun_on_lib"))
  if [ -z "$rerun_on_lib" ] || [ -z "$narrowed" ]; then
    fail "need probes of both kinds, rerun on any change and narrowed, to compare"
  fi

  expect_runs "first build" "$all_names"
  expect_runs "nothing changed" ""
  for package in "${workspace_packages[@]}"; do touch "$copy/examples/workspace/$package/src/lib.rs"; done
  expect_runs "src/lib.rs of every package touched" "$rerun_on_lib"
  # The programs are rebuilt from the changed source, and every probe runs again.
  touch "$copy/probe/directive.cc"
  expect_runs "a C++ source of the crate touched" "$all_names"
  # A program's source edited: the crate's build script compiles it again, and
  # the line it now writes at start-up reaches its package.
  package=${workspace_packages[0]}
  folder=$(awk -v package="$package" '!/^#/ && $4 == package { print $1 }' "$root/programs/programs.txt")
  source=$(find "$copy/programs/$folder" -name '*.cc' ! -name '*_test.cc' | sort | head -n 1)
  [ -n "$source" ] || fail "no source of $package's program in $copy/programs/$folder"
  line=cargo:rustc-env=PROBE_EDITED_SOURCE=1
  printf '%s\n' '#include <cstdio>' \
    "namespace { const bool edited_source = std::fputs(\"$line\\n\", stdout) >= 0 && std::fflush(stdout) == 0; }" \
    >>"$source"
  expect_runs "$package's program's source edited" "$all_names"
  output=$(find "$target/debug/build" -path "*/$package-*/output" -type f)
  [ "$(grep -c . <<<"$output")" -eq 1 ] || fail "expected one build output of $package, found [$output]"
  grep -qx "$line" "$output" || fail "$package's program's source edited: its package got [$(joined "$(cat "$output")")]"
  echo "$package's program's source edited: its package got the new line"
  added=$copy/examples/workspace/pellam/api_webgl/extensions/OES_added_later
  mkdir "$added"
  printf '<extension href="OES_added_later/">\n  <name>OES_added_later</name>\n</extension>\n' \
    >"$added/extension.xml"
  # pellam-gen watches its registry folder (tests/cargo/stale_build_test.sh
  # renames and removes folders too).
  expect_runs "extension added to pellam" "pellam"
  # pellam's tests compare the embedded files with the registry, now holding the new one.
  (cd "$copy/examples/workspace" && "$cargo" test -q "${locked[@]}" --target-dir "$target" -p pellam) \
    || fail "pellam does not embed the registry after an extension was added"
  ;;

docs)
  # Each package's [lints.rust] table stands in crate/README.md as it is: the
  # build step shows that the table declares every flag the package uses.
  readme=$(cat "$root/crate/README.md")
  for package in "${workspace_packages[@]}"; do
    table=$(sed -n '/^\[lints\.rust\]$/,/^$/p' "$workspace/$package/Cargo.toml")
    if [ -z "$table" ]; then
      echo "$package: declares no flag"
    elif [[ $readme != *"$table"* ]]; then
      fail "$package's [lints.rust] table is not crate/README.md's: $table"
    fi
  done
  # On a copy of the crate as published: its examples compile as doc tests,
  # and rustdoc and clippy (where installed) find nothing, build script included.
  copy=$work/docs/source
  rm -rf "$work/docs"
  packed_crate_copy "$root" "$copy"
  cp "$workspace/Cargo.lock" "$copy/"  # cc as the workspace has it
  in_copy=("${cargo_source_args[@]}" --manifest-path "$copy/Cargo.toml" --target-dir "$work/docs/target")
  # The rustdoc of RUSTC's toolchain: another one cannot read its libraries.
  rustdoc=$(dirname "$(command -v "$RUSTC")")/rustdoc
  [ -x "$rustdoc" ] || fail "no rustdoc beside $RUSTC"
  export RUSTDOC=$rustdoc
  "$cargo" test --doc "${in_copy[@]}" || fail "the crate's doc tests failed"
  RUSTDOCFLAGS='-D warnings' "$cargo" doc --no-deps "${in_copy[@]}" || fail "rustdoc finds fault with the crate's docs"
  # Cargo finds `cargo clippy` on PATH, which may be another toolchain's:
  # run with the toolchain on PATH only.
  if [ "$(command -v "$cargo")" != "$(command -v cargo)" ]; then
    echo "skipped: clippy, which runs with the toolchain on PATH"
  elif ! "$cargo" clippy --version >/dev/null 2>&1; then
    echo "skipped: clippy, not installed (rustup component add clippy; Debian: apt-get install rust-clippy)"
  else
    "$cargo" clippy --all-targets "${in_copy[@]}" -- -D warnings || fail "clippy finds fault with the crate"
  fi
  ;;

package)
  rm -rf "$work/package"
  mkdir -p "$work/package"
  # Packs the crate and builds the packed copy (Cargo's verify step).
  (cd "$root" && "$cargo" package -v --allow-dirty "${cargo_source_args[@]}" \
      --target-dir "$work/package/target") >"$work/package/log" 2>&1 \
    || { cat "$work/package/log"; fail "cargo package failed"; }
  # The packed crate has no lockfile: its verify build resolves cc afresh.
  cc=$(cc_compiled "$work/package/log")
  echo "verified with $cc"
  crate=$(find "$work/package/target/package" -maxdepth 1 -name 'build-probes-*.crate')
  [ -n "$crate" ] || fail "cargo package wrote no .crate"
  packed=$(tar -tzf "$crate" | sed 's|^[^/]*/||' | sort)
  # The crate's translation unit and every C++ file it may include.
  wanted=$(cd "$root" && find probe programs -name '*.h' -o -name '*.cc' ! -name '*_test.cc' | sort)
  missing=$(comm -13 <(echo "$packed") \
    <(printf '%s\n' "$wanted" crate/build_probes.cc programs/programs.txt LICENSE-APACHE LICENSE-MIT crate/README.md CHANGELOG.md | sort))
  [ -z "$missing" ] || fail "the packed crate lacks: $(joined "$missing")"
  echo "packed and verified: $(basename "$crate"), $(grep -c . <<<"$packed") files"
  ;;

registry-check)
  mkdir -p "$work"
  # A listener that takes every connection and never says a word.
  python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(16)
print(s.getsockname()[1], flush=True)
held = []
while True:
    held.append(s.accept()[0])
' >"$work/silent.port" &
  silent=$!
  trap 'kill "$silent"' EXIT
  for _ in $(seq 50); do [ -s "$work/silent.port" ] && break; sleep 0.1; done
  port=$(cat "$work/silent.port")
  [ -n "$port" ] || fail "the silent listener did not start"
  status=0
  why=$(CARGO_HTTP_PROXY=http://127.0.0.1:$port CARGO=$cargo registry_reachable 2>&1) || status=$?
  [ "$status" -ne 0 ] || fail "the registry check succeeded through a proxy that never answers"
  grep -q 'cannot reach the crates registry' <<<"$why" || fail "the registry check failed without saying why: $why"
  echo "gave up (status $status): $why"
  ;;

newest-cc)
  [ "$cargo_source" = registry ] || fail "PROBE_CARGO_SOURCE=$cargo_source: no registry to update from"
  copy=$work/newest-cc/source target=$work/newest-cc/target
  rm -rf "$work/newest-cc"
  copy_crate_and_workspace "$copy"
  committed=$(locked_version "$workspace/Cargo.lock" cc)
  newest=$(registry_cc_version) || fail "the crates registry cannot be reached"
  # What a user's `cargo update` (or first `cargo add`) does: the newest cc
  # the manifests allow, which nothing in them may hold back.
  (cd "$copy/examples/workspace" && "$cargo" update -p cc) >"$work/newest-cc/update.log" 2>&1 \
    || { cat "$work/newest-cc/update.log"; fail "cargo update -p cc failed"; }
  updated=$(locked_version "$copy/examples/workspace/Cargo.lock" cc)
  [ "$updated" = "$newest" ] \
    || fail "cargo update -p cc took cc $updated; the registry's newest 1.x is $newest (committed: $committed)"
  (cd "$copy/examples/workspace" && "$cargo" build -v --locked --workspace --all-targets --target-dir "$target") \
    >"$work/newest-cc/build.log" 2>&1 || { cat "$work/newest-cc/build.log"; fail "cargo build with cc $updated failed"; }
  cc=$(cc_compiled "$work/newest-cc/build.log" "$updated")
  echo "updated from cc $committed, built with $cc"
  failures=$(differing_scripts "$target/debug/build" "$copy/examples/workspace")
  [ "$failures" -eq 0 ] || fail "$failures package(s) differ from their programs with cc $updated"
  # Newer cc's API changes what clippy says of the build script: the crate
  # with this cc, build script included, is clean too.
  if ! "$cargo" clippy --version >/dev/null 2>&1; then
    echo "skipped: clippy, not installed (rustup component add clippy; Debian: apt-get install rust-clippy)"
  else
    cp "$copy/examples/workspace/Cargo.lock" "$copy/Cargo.lock"
    "$cargo" clippy --all-targets --manifest-path "$copy/Cargo.toml" --target-dir "$target" -- -D warnings \
      || fail "clippy finds fault with the crate with cc $updated"
    [ "$(locked_version "$copy/Cargo.lock" cc)" = "$updated" ] || fail "clippy ran with another cc than $updated"
  fi
  ;;

shim)
  require_programs "$bin" "build the project first"
  mkdir -p "$work/shim"
  shim_workspace "$workspace" "$work/shim/workspace"
  (cd "$work/shim/workspace" && PROBE_BIN_DIR=$bin "$cargo" build -v --workspace \
     --target-dir "$work/shim/target") >"$work/shim/build.log" 2>&1 \
    || { cat "$work/shim/build.log"; fail "cargo build of the shim workspace failed"; }
  for package in "${workspace_packages[@]}"; do
    [ "$(script_output "$work/shim/target/debug/build" "$package")" = "$(run_directly "$workspace" "$package")" ] \
      || fail "$package: the shim's build output differs from ${probe_program[$package]} run directly"
  done
  echo "the shims ran the programs of $bin"
  ;;

cross)
  target=x86_64-pc-windows-gnu
  libdir=$("$RUSTC" --print target-libdir --target "$target" 2>/dev/null) || libdir=''
  [ -d "$libdir" ] \
    || fail "no standard library of $target for $RUSTC (Debian: libstd-rust-dev-windows)"
  rm -rf "$work/cross"
  mkdir -p "$work/cross"
  "$cargo" build -v "${locked[@]}" --manifest-path "$workspace/Cargo.toml" \
    --target-dir "$work/cross/target" --workspace --target "$target" \
    >"$work/cross/build.log" 2>&1 || { cat "$work/cross/build.log"; fail "cargo build --target $target failed"; }
  failures=0
  for package in "${workspace_packages[@]}"; do
    # Compiled for the machine Cargo runs on, not for the target.
    script=$(build_script_of "$work/cross/target/debug/build" "$package")
    head -c 4 "$script" | grep -q 'ELF' || { echo "$package: $script is not a program of this machine"; failures=$((failures + 1)); }
    [ "${probe_kind[$package]}" = generator ] && continue
    seen=$(script_output "$work/cross/target/$target/debug/build" "$package" | sed -n 's/^cargo:rustc-cfg=//p')
    direct=$(cd "$workspace/$package" && RUSTC=$RUSTC TARGET=$target OUT_DIR=$work/cross \
               "$bin/${probe_program[$package]}" | sed -n 's/^cargo:rustc-cfg=//p')
    if [ "$seen" != "$direct" ]; then
      echo "$package: for $target Cargo read [$(joined "$seen")], the program writes [$(joined "$direct")]"
      failures=$((failures + 1))
    else
      echo "$package ($target): [$(joined "$seen")]"
    fi
  done
  ls "$work/cross/target/$target/debug/"libpellam.rlib >/dev/null || fail "pellam was not built for $target"
  [ "$failures" -eq 0 ] || fail "$failures package(s) differ"
  ;;

*) fail "unknown step '$step'" ;;
esac
