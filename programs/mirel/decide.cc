#include "programs/mirel/decide.h"

namespace mirel {
PROBE_NAMESPACE_BEGIN

namespace {

/// True for the two emscripten triples, compared as whole texts.
bool is_emscripten(probe::TextView target) {
  return target == "asmjs-unknown-emscripten" || target == "wasm32-unknown-emscripten";
}

/// True when the triple begins with one of the architectures that have
/// 64-bit atomics in the standard library.
bool has_atomic64(probe::TextView target) {
  // Plain prefix tests: "powerpc64le" and "aarch64_be" match, "mips64-" does not.
  constexpr probe::TextView kPrefixes[] = {
      "x86_64", "i686", "aarch64", "powerpc64", "sparc64", "mips64el"};
  for (const probe::TextView prefix : kPrefixes) {
    if (target.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

Directives directives(uint32_t minor, probe::TextView target) {
  const bool emscripten = is_emscripten(target);
  Directives lines;
  if (minor >= 26) {
    lines.push_back("cargo:rustc-cfg=ops_bound");
  } else if (minor >= 17) {
    lines.push_back("cargo:rustc-cfg=collections_bound");
  }
  if (minor >= 19) lines.push_back("cargo:rustc-cfg=core_reverse");
  if (minor >= 20) {
    lines.push_back("cargo:rustc-cfg=de_boxed_c_str");
    lines.push_back("cargo:rustc-cfg=de_boxed_path");
  }
  if (minor >= 21) lines.push_back("cargo:rustc-cfg=de_rc_dst");
  if (minor >= 25) lines.push_back("cargo:rustc-cfg=core_duration");
  if (minor >= 26 && !emscripten) lines.push_back("cargo:rustc-cfg=integer128");
  if (minor >= 27) lines.push_back("cargo:rustc-cfg=range_inclusive");
  if (minor >= 28) lines.push_back("cargo:rustc-cfg=num_nonzero");
  if (minor >= 34) {
    lines.push_back("cargo:rustc-cfg=core_try_from");
    lines.push_back("cargo:rustc-cfg=num_nonzero_signed");
    // The prefixes are only looked at where the atomic lines are possible.
    const bool atomic64 = has_atomic64(target);
    if (atomic64) lines.push_back("cargo:rustc-cfg=std_atomic64");
    if (atomic64 || emscripten) lines.push_back("cargo:rustc-cfg=std_atomic");
  }
  return lines;
}

PROBE_NAMESPACE_END
}  // namespace mirel
