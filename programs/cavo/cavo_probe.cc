#include "probe/probe.h"
#include "programs/entries.h"

namespace {

int cavo_probe() {
  const probe::Text target = probe::require_env_text("TARGET");
  // A prefix test: every thumbv6 triple lacks compare-and-swap.
  if (!target.view().starts_with("thumbv6")) {
    probe::emit_directive("cargo:rustc-cfg=atomic_cas");
  }
  probe::emit_directive("cargo:rerun-if-changed=build.rs");
  return 0;
}

}  // namespace

PROBE_ENTRY(cavo_probe_main) {
  return probe::run_program("cavo-probe", argv, cavo_probe);
}
