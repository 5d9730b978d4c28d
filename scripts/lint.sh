#!/usr/bin/env bash
# clang-tidy and cppcheck over the library and the programs; any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/lint
cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DPROBE_BUILD_TESTS=OFF >/dev/null
mapfile -t sources < <(git ls-files 'probe/*.cc' 'probes/*.cc' 'gen/*.cc' | grep -v -e '_test\.cc$' -e '_win32\.cc$')
echo "clang-tidy: ${#sources[@]} files"
status=0
report=$(clang-tidy -p "$build" --quiet "${sources[@]}" 2>&1) || status=$?
grep -v -e '^[0-9]* warnings generated' -e '^Suppressed' -e '^Use -header-filter' <<<"$report" || true
[ "$status" -eq 0 ] || { echo "lint: clang-tidy found problems"; exit 1; }
echo "cppcheck"
cppcheck --quiet --error-exitcode=1 --std=c++20 --language=c++ \
  --enable=warning,performance,portability --inline-suppr \
  --suppress=missingIncludeSystem -I . "${sources[@]}"
echo "lint: clean"
