/*
 * Emits the atomic_cas cfg unless TARGET starts with "thumbv6", then the rerun line;
 * cavo_probe_main passes this routine to run_program with argv.
 */
#include <string>

#include "probe/probe.h"
#include "probes/entries.h"

namespace {

int cavo_probe() {
  const std::string target = probe::require_env_text("TARGET");
  if (!target.starts_with("thumbv6")) {
    probe::emit_directive("cargo:rustc-cfg=atomic_cas");
  }
  probe::emit_directive("cargo:rerun-if-changed=build.rs");
  return 0;
}

}  // namespace

int cavo_probe_main(const char* const* argv) noexcept {
  return probe::run_program("cavo-probe", argv, cavo_probe);
}
