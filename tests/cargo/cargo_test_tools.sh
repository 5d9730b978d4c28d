# shellcheck shell=bash
# Sourced by the Cargo tests: scripts/workspace_packages.sh, and what only
# the tests need besides. A probe that hangs is killed within minutes
# (tests/probe_run_limit.sh), from the moment this is sourced.
#
#   require_cargo                   fails unless CARGO (default cargo) can be run
#   scratch_folder NAME             sets `scratch` to a new folder NAME.XXXXXX in TMPDIR, removed
#                                   when the script ends with status 0, kept and named otherwise
#   packed_crate_copy SOURCE_ROOT DEST
#                                   copies into DEST the files `cargo package` (CARGO, default
#                                   cargo) packs of the crate at SOURCE_ROOT, less those
#                                   Cargo writes into a package itself: the crate as published

# shellcheck source=scripts/workspace_packages.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/workspace_packages.sh"
# shellcheck source=tests/probe_run_limit.sh
. "$(dirname "${BASH_SOURCE[0]}")/../probe_run_limit.sh"
limit_probe_runs

require_cargo() {
  command -v "${CARGO:-cargo}" >/dev/null 2>&1 \
    || fail "'${CARGO:-cargo}' not found on PATH; these tests need Cargo (Debian: apt-get install cargo)"
}

scratch_folder() {
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  # shellcheck disable=SC2154  # status is set in the trap
  trap 'status=$?; if [ $status -eq 0 ]; then rm -rf "$scratch"; else echo "left for a look: $scratch"; fi' EXIT
}

packed_crate_copy() {
  local files
  files=$(cd "$1" && "${CARGO:-cargo}" package --list --allow-dirty "${cargo_source_args[@]}") \
    || fail "cargo package --list failed in $1"
  mkdir -p "$2"
  grep -vxE '\.cargo_vcs_info\.json|Cargo\.toml\.orig|Cargo\.lock' <<<"$files" | tr '\n' '\0' \
    | (cd "$1" && xargs -0 cp --parents -t "$2")
}
