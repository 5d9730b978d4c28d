#include "probe/env.h"

#include "probe/program.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

bool read_env_text(const char* name, Text* utf8, TextView* error) {
  NativeString value;
  return read_env_native(name, &value, error) && native_to_utf8(value, utf8, error);
}

Text require_env_text(const char* name) {
  Text value;
  TextView error;
  if (!read_env_text(name, &value, &error)) {
    // Memory is no fault of the variable's: reported as every allocation's.
    if (error == kOutOfMemory) fail_out_of_memory();
    Text step("reading ");
    fail_build(step.append(name), error);
  }
  return value;
}

PROBE_NAMESPACE_END
}  // namespace probe
