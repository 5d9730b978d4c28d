/*
 * Emits atomic_cas for targets outside the "thumbv6" prefix, then the rerun line, directly from
 * main.
 */
#include <string>

#include "probe/probe.h"

int main() {
  const std::string target = probe::require_env_text("TARGET");
  if (!target.starts_with("thumbv6")) {
    probe::emit_directive("cargo:rustc-cfg=atomic_cas");
  }
  probe::emit_directive("cargo:rerun-if-changed=build.rs");
  return 0;
}
