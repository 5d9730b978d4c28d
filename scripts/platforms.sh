# shellcheck shell=bash
# Sourced by the scripts that build for several platforms: the platforms
# the programs are built and archived for, each named <arch>-<os> like its
# archive, its CMake preset and its build folder build/<platform>, and what
# each needs from Debian. Needs scripts/tools.sh.
#
#   platforms                   every platform, in the order of the archives
#   platform_title PLATFORM     PLATFORM in words, for the archive's README
#   want_compiler PLATFORM      wants the compilers of PLATFORM
#   want_platform_build PLATFORM
#                               wants what building PLATFORM's programs and tests needs
#   want_platform_runner PLATFORM
#                               wants what runs PLATFORM's tests on this machine
#   runtime_package PLATFORM    the Debian package of the C runtime that
#                               PLATFORM's static programs carry

platforms=(x86_64-linux aarch64-linux armv7-linux i686-linux powerpc64le-linux riscv64-linux
  s390x-linux x86_64-windows i686-windows)

platform_title() {
  case $1 in
    x86_64-linux) echo "64-bit x86 Linux" ;;
    aarch64-linux) echo "64-bit ARM Linux" ;;
    armv7-linux) echo "32-bit ARMv7 Linux with hardware floating point, Debian's armhf" ;;
    i686-linux) echo "32-bit x86 Linux" ;;
    powerpc64le-linux) echo "64-bit little-endian POWER Linux" ;;
    riscv64-linux) echo "64-bit RISC-V Linux" ;;
    s390x-linux) echo "64-bit big-endian IBM Z Linux" ;;
    x86_64-windows) echo "64-bit x86 Windows" ;;
    i686-windows) echo "32-bit x86 Windows" ;;
    *) echo "unknown platform $1; one of: ${platforms[*]}" >&2 && return 1 ;;
  esac
}

want_compiler() {
  case $1 in
    x86_64-linux) want g++ have g++ ;;
    aarch64-linux) want g++-aarch64-linux-gnu have aarch64-linux-gnu-g++ ;;
    armv7-linux) want g++-arm-linux-gnueabihf have arm-linux-gnueabihf-g++ ;;
    i686-linux) want g++-i686-linux-gnu have i686-linux-gnu-g++ ;;
    powerpc64le-linux) want g++-powerpc64le-linux-gnu have powerpc64le-linux-gnu-g++ ;;
    riscv64-linux) want g++-riscv64-linux-gnu have riscv64-linux-gnu-g++ ;;
    s390x-linux) want g++-s390x-linux-gnu have s390x-linux-gnu-g++ ;;
    x86_64-windows) want g++-mingw-w64-x86-64-posix have x86_64-w64-mingw32-g++-posix ;;
    i686-windows) want g++-mingw-w64-i686-posix have i686-w64-mingw32-g++-posix ;;
    *) echo "unknown platform $1; one of: ${platforms[*]}" >&2 && return 1 ;;
  esac
}

want_platform_build() {
  want_compiler "$1"
  # GoogleTest is built from its sources for the target.
  want googletest test -f /usr/src/googletest/CMakeLists.txt
  # The fake compilers of the Linux builds are the build machine's own programs.
  [[ $1 != *-linux ]] || want g++ have g++
}

want_platform_runner() {
  case $1 in
    x86_64-windows)
      want wine have wine
      want wine64 test -x /usr/lib/wine/wine64
      # The black-box tests again, on the build scripts built by Debian's Rust.
      want_debian_rust
      ;;
    i686-windows)
      want wine have wine
      # Wine's 32-bit loader, a package of Debian's i386 architecture.
      want wine32:i386 test -x /usr/lib/wine/wine
      ;;
    i686-linux) runs_i386_programs || want qemu-user-static have qemu-i386-static ;;
    aarch64-linux) want qemu-user-static have qemu-aarch64-static ;;
    armv7-linux) want qemu-user-static have qemu-arm-static ;;
    powerpc64le-linux) want qemu-user-static have qemu-ppc64le-static ;;
    riscv64-linux) want qemu-user-static have qemu-riscv64-static ;;
    s390x-linux) want qemu-user-static have qemu-s390x-static ;;
    x86_64-linux) ;;
    *) echo "unknown platform $1; one of: ${platforms[*]}" >&2 && return 1 ;;
  esac
}

runtime_package() {
  case $1 in
    x86_64-linux) echo libc6-dev ;;
    aarch64-linux) echo libc6-dev-arm64-cross ;;
    armv7-linux) echo libc6-dev-armhf-cross ;;
    i686-linux) echo libc6-dev-i386-cross ;;
    powerpc64le-linux) echo libc6-dev-ppc64el-cross ;;
    riscv64-linux) echo libc6-dev-riscv64-cross ;;
    s390x-linux) echo libc6-dev-s390x-cross ;;
    x86_64-windows) echo mingw-w64-x86-64-dev ;;
    i686-windows) echo mingw-w64-i686-dev ;;
    *) echo "unknown platform $1; one of: ${platforms[*]}" >&2 && return 1 ;;
  esac
}
