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
#   can_link_fuzzer         clang++ builds and links a one-line libFuzzer target
#   runs_i386_programs      this kernel runs a 32-bit x86 program (one is run, made
#                           in the current folder and removed)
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
can_link_fuzzer() {
  local dir status=0
  dir=$(mktemp -d)
  printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
    'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' >"$dir/check.cc"
  clang++ -fsanitize=fuzzer -o "$dir/check" "$dir/check.cc" || status=$?
  rm -rf "$dir"
  return "$status"
}

# Some kernels (in some virtual machines) are built without 32-bit x86
# support: asked by running the smallest such program, which needs no
# compiler or library. Made here rather than in a temporary folder that
# may be mounted without the right to run programs.
runs_i386_programs() {
  local dir status=0
  dir=$(mktemp -d ./i386-check.XXXXXX)
  {
    # ELF header: 32-bit, little-endian, an executable for i386, entry at 0x8048054.
    printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00'
    printf '\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00'
    printf '\x00\x00\x00\x00\x00\x00'
    # One loadable segment: the whole file (96 bytes) at 0x8048000, readable and executable.
    printf '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x60\x00\x00\x00'
    printf '\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00'
    # exit(42) by the 32-bit system call: mov eax, 1; mov ebx, 42; int 0x80.
    printf '\xb8\x01\x00\x00\x00\xbb\x2a\x00\x00\x00\xcd\x80'
  } >"$dir/exit42"
  chmod +x "$dir/exit42"
  "$dir/exit42" 2>/dev/null || status=$?
  rm -rf "$dir"
  [ "$status" -eq 42 ]
}

want_debian_rust() {
  want rustc test -x /usr/bin/rustc
  want cargo test -x /usr/bin/cargo
  want librust-cc-dev compgen -G '/usr/share/cargo/registry/cc-*'
  want libstd-rust-dev-windows test -d /usr/lib/rustlib/x86_64-pc-windows-gnu
}
