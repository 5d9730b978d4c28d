#include <stdlib.h>

#include "probe/env.h"
#include "probe/program.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

bool read_env_native(const char* name, NativeString* value, TextView* error) {
  const char* found = getenv(name);
  if (found == nullptr) {
    *error = "not set";
    return false;
  }
  // The compiler version query must survive a copy it cannot make.
  const TextView text(found);
  if (!value->try_reserve(text.size())) {
    *error = kOutOfMemory;
    return false;
  }
  value->assign(text);
  return true;
}

PROBE_NAMESPACE_END
}  // namespace probe
