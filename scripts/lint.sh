#!/usr/bin/env bash
# clang-tidy (.clang-tidy) and cppcheck over the library, the programs and the
# tests, the Windows-only files included; any finding fails.
#
# clang-tidy lints each file as a build compiles it: every file of the Linux
# build, then, as the MinGW-w64 cross build compiles them, the files that
# differ on Windows (the *_win32 files and those that test for _WIN32), read
# with the MinGW headers. Clang does not find MinGW's C++ library by itself:
# the MinGW compiler names its folders. Without that compiler
# (g++-mingw-w64-x86-64-posix) or GoogleTest's sources (googletest), the
# Windows side is not linted by clang-tidy, and the script says so; cppcheck
# reads both platforms' branches either way.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/tools.sh
. scripts/tools.sh
want clang-tidy have clang-tidy
want cppcheck have cppcheck
require_wanted lint
mingw=x86_64-w64-mingw32-g++-posix

# The tracked sources a build compiles, from its compile database.
compiled_sources() { # BUILD_DIR
  git ls-files '*.cc' | while IFS= read -r file; do
    if grep -qF "\"file\": \"$PWD/$file\"" "$1/compile_commands.json"; then echo "$file"; fi
  done
}

# The files a Windows build compiles otherwise than a Linux one.
windows_side() {
  while IFS= read -r file; do
    case $file in *_win32.cc | *_win32_test.cc) echo "$file" ;; *) grep -l _WIN32 "$file" || true ;; esac
  done
}

status=0 linted=()
tidy() { # BUILD_DIR [EXTRA_ARG...] < SOURCES
  local build=$1 sources
  shift
  mapfile -t sources
  linted+=("${sources[@]}")
  echo "clang-tidy: ${#sources[@]} files as $build compiles them"
  printf '%s\0' "${sources[@]}" |
    xargs -0 -n 4 -P "$(nproc)" clang-tidy -p "$build" --quiet "$@" >"$build/tidy.log" 2>&1 || status=1
  grep -v -e '^[0-9]* warnings\( and [0-9]* errors\)\? generated' -e '^Suppressed' -e '^Use -header-filter' \
    "$build/tidy.log" || true
}

cmake -S . -B build/lint -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
tidy build/lint < <(compiled_sources build/lint)

if have "$mingw" && [ -f /usr/src/googletest/CMakeLists.txt ]; then
  cmake -S . -B build/lint-windows --toolchain cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
  mapfile -t cxx_include < <("$mingw" -E -x c++ -v - </dev/null 2>&1 |
    sed -n '/^#include <...> search starts here:/,/^End of search list\./p' | sed -n 's|^ \(.*/c++.*\)$|\1|p')
  tidy build/lint-windows "${cxx_include[@]/#/--extra-arg=-isystem}" \
    < <(compiled_sources build/lint-windows | windows_side)
else
  echo "clang-tidy: the Windows build is not linted: no $mingw or no /usr/src/googletest;" \
       "install them with: apt-get install g++-mingw-w64-x86-64-posix googletest"
fi
left=$(git ls-files '*.cc' | grep -vxF -f <(printf '%s\n' "${linted[@]}") | paste -sd ' ' -) || true
echo "clang-tidy: not in the builds linted: ${left:-none}"
[ "$status" -eq 0 ] || { echo "lint: clang-tidy found problems"; exit 1; }

mapfile -t sources < <(git ls-files 'probe/*.cc' 'programs/*.cc' 'tests/*.cc')
echo "cppcheck: ${#sources[@]} files"
cppcheck --quiet --error-exitcode=1 --std=c++17 --language=c++ \
  --library=googletest --library=windows --enable=warning,performance,portability --inline-suppr \
  --suppress=missingIncludeSystem -I . "${sources[@]}"
echo "lint: clean"
