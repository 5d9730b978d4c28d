# shellcheck shell=bash
# Sourced by the scripts that build for several platforms: the platforms of
# cmake/platforms.txt, the one table of them, and what each needs from
# Debian. Needs scripts/tools.sh.
#
#   platforms                   every platform, in the order of the archives
#   platform_title PLATFORM     PLATFORM in words, for the archive's README
#   platform_tests PLATFORM     which tests it runs: all, blackbox or none,
#                               with +build-scripts when they run on build scripts too
#   platform_runner PLATFORM    what runs its programs here (native, qemu-<cpu>-static,
#                               native|qemu-<cpu>-static, wine64, wine32)
#   runtime_package PLATFORM    the Debian package of the C runtime that
#                               PLATFORM's static programs carry
#   want_compiler PLATFORM      wants the compilers of PLATFORM
#   want_platform_build PLATFORM
#                               wants what building PLATFORM's programs and tests needs
#   want_platform_runner PLATFORM
#                               wants what runs PLATFORM's tests on this machine

platform_table=$(dirname "${BASH_SOURCE[0]}")/../cmake/platforms.txt
mapfile -t platforms < <(awk '/^[^#]/ && NF { print $1 }' "$platform_table")

# The COLUMN-th word of PLATFORM's row, "platform toolchain compiler runtime
# tests runner title" (7: the title, the rest of the row); fails, saying so,
# for a platform not listed.
platform_column() { # PLATFORM COLUMN
  local words=()
  read -ra words < <(awk -v p="$1" '$1 == p' "$platform_table") || true
  [ ${#words[@]} -gt 0 ] || { echo "unknown platform $1; one of: ${platforms[*]}" >&2 && return 1; }
  if [ "$2" -lt 7 ]; then echo "${words[$2 - 1]}"; else echo "${words[*]:6}"; fi
}
runtime_package() { platform_column "$1" 4; }
platform_tests() { platform_column "$1" 5; }
platform_runner() { platform_column "$1" 6; }
platform_title() { platform_column "$1" 7; }

want_compiler() {
  local compiler
  compiler=$(platform_column "$1" 3) || return 1
  want "${compiler%%:*}" have "${compiler#*:}"
}

want_platform_build() {
  want_compiler "$1" || return 1
  # GoogleTest is built from its sources for the target.
  want googletest test -f /usr/src/googletest/CMakeLists.txt
  # The fake compilers of the Linux builds are the build machine's own programs.
  [[ $1 != *-linux ]] || want g++ have g++
}

want_platform_runner() {
  local runner
  runner=$(platform_runner "$1") || return 1
  case $runner in
    native) ;;
    native\|qemu-*) runs_i386_programs || want qemu-user-static have "${runner#native|}" ;;
    qemu-*) want qemu-user-static have "$runner" ;;
    wine64)
      want wine have wine
      want wine64 test -x /usr/lib/wine/wine64
      ;;
    wine32)
      want wine have wine
      # Wine's 32-bit loader, a package of Debian's i386 architecture.
      want wine32:i386 test -x /usr/lib/wine/wine
      ;;
    *) echo "cmake/platforms.txt: $1: unknown runner $runner" >&2 && return 1 ;;
  esac
  # The example packages' build scripts are built by Debian's Rust toolchain.
  [[ $(platform_tests "$1") != *+build-scripts ]] || want_debian_rust
}
