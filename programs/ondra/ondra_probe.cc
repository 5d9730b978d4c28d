#include "probe/probe.h"
#include "programs/entries.h"

namespace {

int ondra_probe() {
  // Written first, so it stands even when the compiler gives no answer.
  probe::emit_directive("cargo:rerun-if-changed=build.rs");
  const auto version = probe::query_compiler_version();
  if (!version) return 0;
  if (version->minor_version >= 27) {
    probe::emit_directive("cargo:rustc-cfg=ondra_stdarchx86");
  }
  return 0;
}

}  // namespace

PROBE_ENTRY(ondra_probe_main) {
  return probe::run_program("ondra-probe", argv, ondra_probe);
}
