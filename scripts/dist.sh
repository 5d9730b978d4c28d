#!/usr/bin/env bash
# Release archives: the programs for every platform of
# cmake/platforms.txt, statically linked, each set packed with the
# archives' README (dist/README.md) and the licences into
#   build/dist/build-probes-<version>-<platform>.tar.gz   (.zip for Windows)
# with build/dist/SHA256SUMS. The version is the one project() names.
#
# Each platform's programs come from build/<platform>, the tree of the
# platform's preset: where a cross leg (scripts/cross.sh) has built and
# tested it already, it is brought up to date, which builds nothing again;
# a tree that does not exist yet is configured without the tests and only
# the programs are built.
#
# The same commit gives the same bytes from any folder, at any time, under
# any user or umask: the programs hold no build path, build ID, time stamp or
# symbol table (PROBE_REPRODUCIBLE), and every archive entry has a fixed
# order, owner, mode and modification time, the time of the last commit
# (SOURCE_DATE_EPOCH, when not set already).
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=scripts/tools.sh
. scripts/tools.sh
# shellcheck source=scripts/platforms.sh
. scripts/platforms.sh
want cmake have cmake
want git have git
want zip have zip
for platform in "${platforms[@]}"; do want_compiler "$platform"; done
require_wanted dist

version=$(sed -n 's/^project([A-Za-z_-]* VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "dist: no version in CMakeLists.txt's project()" >&2; exit 1; }
# The commit, "-dirty" after it when the archives hold uncommitted changes.
commit=$(git describe --always --dirty --abbrev=40 --exclude='*')
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export LC_ALL=C

# The deliverables, from the one list of the programs: what the archives
# hold, and the README's lines naming them, one a program, after its kind.
mapfile -t programs < <(awk '/^[^#]/ { print $2 }' programs/programs.txt)
program_lines=$(mktemp)
trap 'rm -f "$program_lines"' EXIT
awk '/^[^#]/ && NF == 4 {
  printf "- `%s`, of the package `%s`: answers with `cargo:` directive lines%s\n", $2, $4,
    $3 == "generator" ? " and writes files into `OUT_DIR`" : "" }' programs/programs.txt >"$program_lines"

# Where the corresponding source of the C runtime linked in is: Debian's
# source package and version, and for a cross compiler's C library the
# library's own version.
runtime_source() {
  local package
  package=$(runtime_package "$1")
  dpkg-query -W -f='${source:Package} ${source:Version}' "$package"
  case $package in
    *-cross) dpkg-query -W -f=' (GNU C library ${Version})' "$package" ;;
  esac
}

out=build/dist
rm -rf "$out"
mkdir -p "$out/stage"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}

archives=()
for platform in "${platforms[@]}"; do
  echo "dist: $platform"
  tree=build/$platform
  if [ -f "$tree/CMakeCache.txt" ]; then
    PROBE_PLATFORM=$platform cmake --preset platform >/dev/null
  else
    PROBE_PLATFORM=$platform cmake --preset platform -DPROBE_BUILD_TESTS=OFF >/dev/null
  fi
  cmake --build "$tree" --target programs
  name=build-probes-$version-$platform
  dir=$out/stage/$name
  cmake --install "$tree" --prefix "$dir" >/dev/null
  installed=("$dir"/bin/*)
  if [ ${#installed[@]} -ne ${#programs[@]} ]; then
    echo "dist: $platform: expected ${#programs[@]} programs in bin/, found ${#installed[@]}" >&2
    exit 1
  fi
  cp LICENSE-MIT LICENSE-APACHE "$dir/"
  case $platform in
    *-windows) runtime=dist/runtime-windows.md ;;
    *) runtime=dist/runtime-linux.md ;;
  esac
  sed -e '/^@RUNTIME_LICENCE@$/{' -e "r $runtime" -e 'd' -e '}' \
      -e '/^@PROGRAMS@$/{' -e "r $program_lines" -e 'd' -e '}' dist/README.md |
    sed -e "s|@VERSION@|$version|g" -e "s|@PLATFORM@|$platform|g" \
        -e "s|@PLATFORM_TITLE@|$(platform_title "$platform")|g" -e "s|@COMMIT@|$commit|g" \
        -e "s|@RUNTIME_SOURCE@|$(runtime_source "$platform")|g" >"$dir/README.md"

  # Modes and times as the archive should hold them, whatever the umask and
  # the clock said.
  find "$dir" -type d -exec chmod 0755 {} +
  find "$dir" -type f -exec chmod 0644 {} +
  chmod 0755 "$dir"/bin/*
  find "$dir" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

  if [[ $platform == *-windows ]]; then
    archive=$name.zip
    # Sorted entries, no directory entries, no owner or extended time
    # fields (-X); zip writes local time, so the time zone is fixed too.
    (cd "$out/stage" && find "$name" -type f | sort |
       TZ=UTC zip -q -X -D -9 "../$archive" -@)
  else
    archive=$name.tar.gz
    tar -C "$out/stage" --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
        --mtime="@$SOURCE_DATE_EPOCH" -cf - "$name" | gzip -9 -n >"$out/$archive"
  fi
  archives+=("$archive")
done
rm -rf "$out/stage"

(cd "$out" && sha256sum "${archives[@]}" >SHA256SUMS)
echo "dist: $out (commit time $SOURCE_DATE_EPOCH)"
cat "$out/SHA256SUMS"
