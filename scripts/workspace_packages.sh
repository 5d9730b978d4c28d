# shellcheck shell=bash
# Sourced by scripts/demo.sh, scripts/cargo_demo.sh and the Cargo tests: the
# packages of examples/workspace, the program each runs as its build probe,
# and how Cargo runs one.
#
#   workspace_packages              the packages, in the order of programs/programs.txt,
#                                   the one list of the programs, which names them
#   probe_program[PACKAGE]          the program PACKAGE runs, from that list
#   probe_kind[PACKAGE]             its kind: probe (directives only) or generator (writes into OUT_DIR)
#   flags_example PACKAGE           its example printing the flags that reached its
#                                   compilation (a generator has none: it embeds files)
#   probe_rustc, probe_host         RUSTC and TARGET as Cargo hands them to the
#                                   programs: $RUSTC (default rustc) and its host
#                                   triple, or this machine's when it cannot run
#   require_programs BIN_DIR HINT   fails unless every program is built in BIN_DIR
#   run_as_cargo BIN_DIR WORKSPACE PACKAGE OUT_DIR
#                                   runs PACKAGE's program from BIN_DIR in the
#                                   package folder with RUSTC, TARGET and OUT_DIR
#                                   set; its standard output and status are its own
#   program_lines BIN_DIR WORKSPACE PACKAGE SCRATCH
#                                   the lines PACKAGE's program writes when run so, with
#                                   an OUT_DIR of its own made in SCRATCH and removed after;
#                                   fails when the program does
#   cargo_source                    where the crates the workspace needs (cc) come from:
#                                   PROBE_CARGO_SOURCE, "registry" (the default: Cargo
#                                   fetches them from the crates registry the normal
#                                   way) or "debian" (Debian's packaged crates,
#                                   librust-cc-dev, offline, as Debian's own packaging
#                                   builds); never chosen by what is installed
#   cargo_source_args               Cargo's arguments for that source: none for the
#                                   registry; --offline and a source replacement given on
#                                   the command line for Debian's crates
#   registry_cc_version             the newest cc 1.x in the crates registry, as Cargo
#                                   (CARGO, default cargo) resolves `cc = "1"` for a new
#                                   package; fails within a minute when Cargo cannot reach
#                                   the registry, saying why on standard error
#   registry_reachable              true when registry_cc_version succeeds
#   offline_hint                    how to build without the registry, in one line
#   locked_version LOCKFILE CRATE   the version of CRATE a Cargo.lock holds
#   shim_workspace WORKSPACE DEST   a copy of WORKSPACE in DEST whose packages run the
#                                   installed programs (PROBE_BIN_DIR or PATH) through
#                                   examples/shim/build.rs instead of the crate
#   fail MESSAGE                    prints "error: MESSAGE" and exits 1

flags_example() { echo "${1//-/_}_flags"; }

fail() { echo "error: $*" >&2; exit 1; }

# The packages and the program each runs, in the order of the one list of
# the programs (programs/programs.txt: folder, program, kind, package), as
# the build's own reader, cmake/program_list.cmake, reads and checks it.
workspace_packages=()
declare -A probe_program=() probe_kind=()
read_program_list() {
  local root listed package program kind
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  listed=$(cmake -DLIST="$root/programs/programs.txt" -DWORKSPACE="$root/examples/workspace" \
    -P "$root/cmake/program_list.cmake" 2>&1) || fail "$listed"
  while read -r package program kind; do
    workspace_packages+=("$package")
    probe_program[$package]=$program
    probe_kind[$package]=$kind
  done <<<"$listed"
}
read_program_list

debian_crates=/usr/share/cargo/registry
offline_hint() {
  echo "to build offline with Debian's packaged crates: apt-get install librust-cc-dev," \
       "then set PROBE_CARGO_SOURCE=debian"
}

# A forced choice, so that a machine with Debian's crates installed still
# tests the registry, as a user's Cargo fetches the crate.
cargo_source=${PROBE_CARGO_SOURCE:-registry}
cargo_source_args=()
case $cargo_source in
  registry) ;;
  debian)
    compgen -G "$debian_crates/cc-*" >/dev/null \
      || fail "PROBE_CARGO_SOURCE=debian, but Debian's cc crate is not in $debian_crates;" \
              "install it with: apt-get install librust-cc-dev"
    # shellcheck disable=SC2034  # for the scripts that source this one
    cargo_source_args=(
      --offline
      --config 'source.crates-io.replace-with="debian-packages"'
      --config "source.debian-packages.directory=\"$debian_crates\"")
    ;;
  *) fail "PROBE_CARGO_SOURCE is '$cargo_source'; it is 'registry' (the default) or 'debian'" ;;
esac

registry_cc_version() {
  local scratch status=0
  scratch=$(mktemp -d)
  mkdir "$scratch/src"
  : >"$scratch/src/lib.rs"
  printf '[package]\nname = "reach"\nversion = "0.0.0"\n\n[dependencies]\ncc = "1"\n' >"$scratch/Cargo.toml"
  # Resolving asks the registry's index; a network that drops packets
  # must not hang the caller: few retries, short waits, a minute at most.
  CARGO_NET_OFFLINE=false CARGO_NET_RETRY=1 CARGO_HTTP_TIMEOUT=15 timeout 60 "${CARGO:-cargo}" generate-lockfile \
    --manifest-path "$scratch/Cargo.toml" >"$scratch/log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    [ "$status" -ne 124 ] || echo "no answer within 60 s" >>"$scratch/log"
    echo "$("${CARGO:-cargo}" --version 2>&1) cannot reach the crates registry: $(grep . "$scratch/log" | tail -n 2 | paste -sd ' ' -)" >&2
  else
    locked_version "$scratch/Cargo.lock" cc
  fi
  rm -rf "$scratch"
  return "$status"
}

registry_reachable() { registry_cc_version >/dev/null; }

# The version of CRATE that LOCKFILE (a Cargo.lock) holds.
locked_version() { # LOCKFILE CRATE
  awk -v name="\"$2\"" '$1 == "name" { found = ($3 == name) }
    found && $1 == "version" { gsub(/"/, "", $3); print $3; exit }' "$1"
}

probe_rustc=${RUSTC:-rustc}
if command -v "$probe_rustc" >/dev/null 2>&1; then
  probe_host=$("$probe_rustc" -vV | sed -n 's/^host: //p')
else
  probe_host=$(uname -m)-unknown-linux-gnu
fi

require_programs() {
  local package
  for package in "${workspace_packages[@]}"; do
    [ -x "$1/${probe_program[$package]}" ] || fail "$1/${probe_program[$package]} is not built; $2"
  done
}

run_as_cargo() {
  (cd "$2/$3" && RUSTC=$probe_rustc TARGET=$probe_host OUT_DIR=$4 "$1/${probe_program[$3]}")
}

program_lines() {
  local out_dir
  out_dir=$(mktemp -d "$4/out.XXXXXX")
  run_as_cargo "$1" "$2" "$3" "$out_dir" || fail "${probe_program[$3]} run directly failed"
  rm -rf "$out_dir"
}




shim_workspace() {
  local package shim
  shim=$(dirname "${BASH_SOURCE[0]}")/../examples/shim/build.rs
  rm -rf "$2"
  cp -R "$1" "$2"
  # No dependency left: nothing to lock.
  rm -rf "$2/target" "$2/Cargo.lock"
  for package in "${workspace_packages[@]}"; do
    sed "s/^const PROGRAM: &str = .*/const PROGRAM: \&str = \"${probe_program[$package]}\";/" \
      "$shim" >"$2/$package/build.rs"
    sed -i '/^\[build-dependencies\]$/,/^$/d' "$2/$package/Cargo.toml"
    grep -q 'build-probes' "$2/$package/Cargo.toml" && fail "$2/$package/Cargo.toml still uses the crate"
  done
  return 0
}
