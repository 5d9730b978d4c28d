#!/usr/bin/env bash
# pellam-gen lists a registry whose folders have inode numbers above 2^63.
#
#   large_inode_test.sh SCRATCH PELLAM_GEN [EMULATOR WORDS...]
#
# An overlay mount with xino=on whose lower layer is a tmpfs and whose upper
# layer is on another file system (SCRATCH, on disk) numbers the lower
# layer's files with the layer's index in the top bits: above 2^63. A 32-bit
# program built without 64-bit file offsets reads such a directory with the
# 32-bit readdir and stat, which fail there with EOVERFLOW ("Value too large
# for defined data type"). The mounts are made in a mount namespace of the
# test's own, which takes them away when it ends; where the system refuses
# the namespace or the mounts, the test is skipped (status 77) and says why.
set -euo pipefail

skip() {
  echo "skipped: $*"
  exit 77
}

if [ "${1-}" != --inside ]; then
  [ $# -ge 2 ] || { echo "usage: $0 SCRATCH PELLAM_GEN [EMULATOR WORDS...]" >&2; exit 2; }
  command -v unshare >/dev/null || skip "no unshare (util-linux) to make a mount namespace"
  # As root a mount namespace is enough; otherwise a user namespace maps the
  # caller to root in it, where the kernel allows that.
  for namespace in "unshare --mount" "unshare --user --map-root-user --mount"; do
    if $namespace true 2>/dev/null; then
      exec $namespace bash "$0" --inside "$@"
    fi
  done
  skip "this system refuses a mount namespace (unshare --mount, also in a user namespace)"
fi
shift

scratch_parent=$1 pellam_gen=$(realpath "$2")
shift 2
scratch=$(mktemp -d "$scratch_parent/large_inode.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
lower=$scratch/lower package=$scratch/package
mkdir -p "$lower" "$scratch/upper" "$scratch/work" "$package" "$scratch/out"

mount -t tmpfs tmpfs "$lower" 2>"$scratch/mount.err" ||
  skip "a tmpfs mount was refused: $(cat "$scratch/mount.err")"
# A mount made in this namespace goes before the trap removes the folders.
trap 'umount "$package" 2>/dev/null || true; umount "$lower" || true; rm -rf "$scratch"' EXIT
names=(webgl_lose_context EXT_color_buffer_float OES_texture_float)
for name in "${names[@]}"; do
  mkdir -p "$lower/api_webgl/extensions/$name"
  echo "<extension>$name</extension>" >"$lower/api_webgl/extensions/$name/extension.xml"
done
mkdir -p "$lower/api_webgl/extensions/template"
echo '<extension/>' >"$lower/api_webgl/extensions/template/extension.xml"
mount -t overlay overlay \
  -o "lowerdir=$lower,upperdir=$scratch/upper,workdir=$scratch/work,xino=on" "$package" \
  2>"$scratch/mount.err" || skip "the overlay mount was refused: $(cat "$scratch/mount.err")"

# One folder made through the mount lives on the upper layer, with its own,
# small inode number, beside the lower layer's.
registry=$package/api_webgl/extensions
mkdir "$registry/WEBGL_draw_buffers"
echo '<extension>WEBGL_draw_buffers</extension>' >"$registry/WEBGL_draw_buffers/extension.xml"
names+=(WEBGL_draw_buffers)

# The test means something only where the folders are numbered as above.
# sort compares the numbers as long as they are; the shell's stop below 2^63.
inode=$(stat -c %i "$registry/${names[0]}")
two_to_the_63=9223372036854775808
if [ "$(printf '%s\n' "$inode" "$two_to_the_63" | sort -n | head -n 1)" != "$two_to_the_63" ]; then
  skip "this kernel's overlay mount numbers the lower layer's folders below 2^63 (inode $inode)"
fi
echo "inode number of $registry/${names[0]}: $inode"

status=0
(cd "$package" && env -i "OUT_DIR=$scratch/out" "$@" "$pellam_gen") || status=$?
if [ "$status" -ne 0 ]; then
  echo "FAIL: pellam-gen ended with status $status in $package" >&2
  exit 1
fi

# The listing's order is the file system's: compared as sorted lines.
quoted=$(printf '%s' "$registry" | sed -e 's/[\\"'\'']/\\&/g')
expected=$(for name in "${names[@]}"; do
  printf '&*include_bytes!("%s/%s/extension.xml"),\n' "$quoted" "$name"
done | sort)
manifest=$scratch/out/webgl_exts.rs
actual=$(sed -e '1d' -e '$d' "$manifest" | sort)
if [ "$(head -n 1 "$manifest")" != '&[' ] || [ "$(tail -n 1 "$manifest")" != ']' ] ||
  [ "$actual" != "$expected" ]; then
  echo "FAIL: the manifest does not list the registry's extensions" >&2
  echo "--- expected entry lines (sorted):" >&2
  echo "$expected" >&2
  echo "--- manifest:" >&2
  cat "$manifest" >&2
  exit 1
fi
echo "pellam-gen listed all ${#names[@]} extensions"
