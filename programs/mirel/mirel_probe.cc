#include "probe/probe.h"
#include "programs/entries.h"
#include "programs/mirel/decide.h"

namespace {

int mirel_probe() {
  const auto version = probe::query_compiler_version();
  if (!version) return 0;
  // Required whatever the version, even when no line depends on it.
  const probe::Text target = probe::require_env_text("TARGET");
  for (const probe::TextView line : mirel::directives(version->minor_version, target)) {
    probe::emit_directive(line);
  }
  return 0;
}

}  // namespace

PROBE_ENTRY(mirel_probe_main) {
  return probe::run_program("mirel-probe", argv, mirel_probe);
}
