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

platforms=()
declare -A platform_row_compiler=() platform_row_runtime=() \
  platform_row_tests=() platform_row_runner=() platform_row_title=()
platform_table=$(dirname "${BASH_SOURCE[0]}")/../cmake/platforms.txt
# The toolchain column is the build's (cmake/platform.cmake).
while read -r name _ compiler runtime tests runner title; do
  [[ -n $name && $name != \#* ]] || continue
  platforms+=("$name")
  platform_row_compiler[$name]=$compiler
  platform_row_runtime[$name]=$runtime
  platform_row_tests[$name]=$tests
  platform_row_runner[$name]=$runner
  platform_row_title[$name]=$title
done <"$platform_table"
unset name compiler runtime tests runner title

# Fails, saying so, unless PLATFORM is a row of the table.
known_platform() {
  [ -n "${platform_row_title[$1]+set}" ] ||
    { echo "unknown platform $1; one of: ${platforms[*]}" >&2 && return 1; }
}

platform_title() { known_platform "$1" && echo "${platform_row_title[$1]}"; }
platform_tests() { known_platform "$1" && echo "${platform_row_tests[$1]}"; }
platform_runner() { known_platform "$1" && echo "${platform_row_runner[$1]}"; }
runtime_package() { known_platform "$1" && echo "${platform_row_runtime[$1]}"; }

want_compiler() {
  known_platform "$1" || return 1
  local compiler=${platform_row_compiler[$1]}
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
  known_platform "$1" || return 1
  local runner=${platform_row_runner[$1]}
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
  [[ ${platform_row_tests[$1]} != *+build-scripts ]] || want_debian_rust
}
