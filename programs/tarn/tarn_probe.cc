/*
 * Makes two independent checks on one version answer: a stable compiler of minor 35 gets both
 * flags, a nightly of minor 36 gets neither.
 */
#include "probe/probe.h"
#include "programs/entries.h"

namespace {

int tarn_probe() {
  const auto version = probe::query_compiler_version();
  if (!version) return 0;
  if (version->minor_version < 36) {
    probe::emit_directive("cargo:rustc-cfg=tarn_omit_await_from_token_macro");
  }
  if (!version->is_nightly) {
    probe::emit_directive("cargo:rustc-cfg=tarn_disable_nightly_tests");
  }
  return 0;
}

}  // namespace

PROBE_ENTRY(tarn_probe_main) {
  return probe::run_program("tarn-probe", argv, tarn_probe);
}
