# shellcheck shell=bash
# Sourced by the scripts that need tools a bare Debian machine may lack.
# Each tool is found by what it can do, not by where one release puts it;
# what is missing is named by its Debian package. Only .ci/run installs
# anything: every other script names what is missing, with the one command
# line that installs it, and stops.
#
#   want PACKAGE CHECK...   adds PACKAGE to the missing ones unless CHECK succeeds
#   wanted_packages         the missing ones, each once, one per line
#   wants_i386              true when one of them is of Debian's i386 architecture
#                           and this machine has not added that architecture yet
#   install_line            the one command line that installs them, as root
#   require_wanted WHAT     unless none is missing, says what WHAT misses and that
#                           line on standard error, and exits 1
#   has_libfuzzer           clang++'s runtime holds libFuzzer
#   runs_i386_programs      this kernel runs a 32-bit x86 program (the i686 cross
#                           compiler's loader is run)
#   want_debian_rust        wants Debian 12's own Rust toolchain in /usr/bin, the crates
#                           it packages (cc, for the offline builds) and its Windows
#                           standard library

wanted=()

want() {
  local package=$1
  shift
  "$@" >/dev/null 2>&1 || wanted+=("$package")
}

wanted_packages() {
  [ ${#wanted[@]} -eq 0 ] || printf '%s\n' "${wanted[@]}" | awk '!seen[$0]++'
}

wants_i386() {
  wanted_packages | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386
}

install_line() {
  local prefix=''
  ! wants_i386 || prefix='dpkg --add-architecture i386 && apt-get update && '
  echo "${prefix}apt-get install $(wanted_packages | paste -sd ' ' -)"
}

require_wanted() {
  [ ${#wanted[@]} -gt 0 ] || return 0
  echo "$1: missing $(wanted_packages | paste -sd ' ' -); install with: $(install_line)" >&2
  exit 1
}

have() { command -v "$1" >/dev/null 2>&1; }

# libFuzzer comes with clang's compiler runtime, packaged apart from clang.
has_libfuzzer() { test -f "$(clang++ -print-resource-dir 2>/dev/null)/lib/linux/libclang_rt.fuzzer-$(uname -m).a"; }

# Some kernels (in some virtual machines) are built without 32-bit x86
# support: asked of the 32-bit loader of the i686 cross compiler's C
# library, so its package (g++-i686-linux-gnu) must be installed first.
runs_i386_programs() { /usr/i686-linux-gnu/lib/ld-linux.so.2 --version >/dev/null 2>&1; }

want_debian_rust() {
  want rustc test -x /usr/bin/rustc
  want cargo test -x /usr/bin/cargo
  want librust-cc-dev compgen -G '/usr/share/cargo/registry/cc-*'
  want libstd-rust-dev-windows test -d /usr/lib/rustlib/x86_64-pc-windows-gnu
}
