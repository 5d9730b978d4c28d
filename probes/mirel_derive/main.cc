/*
 * Emits underscore_consts from minor version 37; without a version it emits nothing and still
 * exits 0.
 */
#include "probe/probe.h"

int main() {
  const auto version = probe::query_compiler_version();
  if (!version) return 0;
  if (version->minor_version >= 37) {
    probe::emit_directive("cargo:rustc-cfg=underscore_consts");
  }
  return 0;
}
