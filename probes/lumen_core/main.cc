#include <new>

#include "probe/probe.h"

int main() try {
  probe::emit_directive("cargo:rerun-if-changed=build.rs");
  return 0;
} catch (const std::bad_alloc&) {
  probe::fail_build("allocating memory", "out of memory");
}
