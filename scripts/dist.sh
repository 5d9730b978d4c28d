#!/usr/bin/env bash
# Release archives: the seven programs for x86_64-linux, aarch64-linux and
# x86_64-windows, statically linked, each set packed with the archives'
# README (dist/README.md) and the licences into
#   build/dist/cargo-probes-<version>-<platform>.tar.gz   (.zip for Windows)
# with build/dist/SHA256SUMS. The version is the one project() names.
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
want cmake have cmake
want git have git
want g++ have g++
want g++-aarch64-linux-gnu have aarch64-linux-gnu-g++
want g++-mingw-w64-x86-64-posix have x86_64-w64-mingw32-g++-posix
want zip have zip
install_wanted

version=$(sed -n 's/^project([A-Za-z_]* VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "dist: no version in CMakeLists.txt's project()" >&2; exit 1; }
commit=$(git rev-parse HEAD)
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "dist: warning: uncommitted changes, which the archives hold but their README does not name" >&2
  commit="$commit (with uncommitted changes)"
fi
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export LC_ALL=C

# Where the corresponding source of the runtimes linked in is: Debian's
# source package and version of each.
source_package() { dpkg-query -W -f='${source:Package} ${source:Version}' "$1"; }
glibc_x86_64=$(source_package libc6-dev)
glibc_aarch64="$(source_package libc6-dev-arm64-cross) (GNU C library $(dpkg-query -W -f='${Version}' libc6-dev-arm64-cross))"
mingw=$(source_package mingw-w64-x86-64-dev)

out=build/dist
rm -rf "$out"
mkdir -p "$out/stage"
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}

archives=()
for platform in x86_64-linux aarch64-linux x86_64-windows; do
  echo "dist: $platform"
  cmake --fresh --preset "dist-$platform" >/dev/null
  cmake --build --preset "dist-$platform"
  name=cargo-probes-$version-$platform
  dir=$out/stage/$name
  cmake --install "build/dist-$platform" --prefix "$dir" >/dev/null
  programs=("$dir"/bin/*)
  if [ ${#programs[@]} -ne 7 ]; then
    echo "dist: $platform: expected 7 programs in bin/, found ${#programs[@]}" >&2
    exit 1
  fi
  cp LICENSE-MIT LICENSE-APACHE "$dir/"
  sed -e "s|@VERSION@|$version|g" -e "s|@PLATFORM@|$platform|g" -e "s|@COMMIT@|$commit|g" \
      -e "s|@GLIBC_X86_64@|$glibc_x86_64|g" -e "s|@GLIBC_AARCH64@|$glibc_aarch64|g" \
      -e "s|@MINGW@|$mingw|g" dist/README.md >"$dir/README.md"

  # Modes and times as the archive should hold them, whatever the umask and
  # the clock said.
  find "$dir" -type d -exec chmod 0755 {} +
  find "$dir" -type f -exec chmod 0644 {} +
  chmod 0755 "${programs[@]}"
  find "$dir" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

  if [ "$platform" = x86_64-windows ]; then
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
