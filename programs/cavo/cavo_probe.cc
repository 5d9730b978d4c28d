/*
 * Emits atomic_cas unless TARGET has the "thumbv6" prefix, then the rerun line, with run_program
 * calling the routine.
 */
#include <string>
#include <string_view>

#include "probe/probe.h"
#include "programs/entries.h"

namespace {

int cavo_probe() {
  const std::string target = probe::require_env_text("TARGET");
  // A prefix test: every thumbv6 triple lacks compare-and-swap.
  constexpr std::string_view kNoCas = "thumbv6";
  // compare stops at the text's end, so a target shorter than seven characters counts as
  // different.
  if (target.compare(0, kNoCas.size(), kNoCas) != 0) {
    probe::emit_directive("cargo:rustc-cfg=atomic_cas");
  }
  probe::emit_directive("cargo:rerun-if-changed=build.rs");
  return 0;
}

}  // namespace

PROBE_ENTRY(cavo_probe_main) {
  return probe::run_program("cavo-probe", argv, cavo_probe);
}
