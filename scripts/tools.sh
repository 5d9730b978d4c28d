# shellcheck shell=bash
# Sourced by the scripts that need tools a bare Debian machine may lack.
# Each tool is found by what it can do, not by where one release puts it;
# what is missing is named by its Debian package and installed in one go.
#
#   want PACKAGE CHECK...   adds PACKAGE to the install list unless CHECK succeeds
#   install_wanted          installs the listed packages (as root), saying which
#   can_link_fuzzer         clang++ builds and links a one-line libFuzzer target
#   want_debian_rust        wants Debian 12's own Rust toolchain in /usr/bin, the crates
#                           it packages (cc, for a machine that reaches no registry)
#                           and its Windows standard library

wanted=()

want() {
  local package=$1
  shift
  "$@" >/dev/null 2>&1 || wanted+=("$package")
}

install_wanted() {
  [ ${#wanted[@]} -gt 0 ] || return 0
  echo "installing ${wanted[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${wanted[@]}" >/dev/null
  wanted=()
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

want_debian_rust() {
  want rustc test -x /usr/bin/rustc
  want cargo test -x /usr/bin/cargo
  want librust-cc-dev compgen -G '/usr/share/cargo/registry/cc-*'
  want libstd-rust-dev-windows test -d /usr/lib/rustlib/x86_64-pc-windows-gnu
}
