/*
 * Emits one fixed rerun line, whatever the target or compiler, and exits 0.
 */
#include "probe/probe.h"

int main() {
  probe::emit_directive("cargo:rerun-if-changed=build.rs");
  return 0;
}
