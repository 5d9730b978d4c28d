/*
 * Writes the underscore_consts flag when the compiler's minor version is at least 37; an unknown
 * version writes nothing and still returns 0.
 */
#include "probe/probe.h"
#include "programs/entries.h"

namespace {

int mirel_derive_probe() {
  const auto version = probe::query_compiler_version();
  if (!version) return 0;
  if (version->minor_version >= 37) {
    probe::emit_directive("cargo:rustc-cfg=underscore_consts");
  }
  return 0;
}

}  // namespace

PROBE_ENTRY(mirel_derive_probe_main) {
  return probe::run_program("mirel-derive-probe", argv, mirel_derive_probe);
}
