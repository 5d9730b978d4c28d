/*
 * Emits one fixed rerun line through run_program, reading neither the target nor the compiler
 * version itself.
 */
#include "probe/probe.h"
#include "programs/entries.h"

namespace {

int lumen_core_probe() {
  probe::emit_directive("cargo:rerun-if-changed=build.rs");
  return 0;
}

}  // namespace

PROBE_ENTRY(lumen_core_probe_main) {
  return probe::run_program("lumen-core-probe", argv, lumen_core_probe);
}
