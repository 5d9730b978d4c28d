/*
 * Looks the variable up with getenv and copies the value, since the environment keeps the
 * original.
 */
#include <stdlib.h>

#include "probe/env.h"

namespace probe {

bool read_env_native(const char* name, NativeString* value, std::string* error) {
  const char* found = getenv(name);
  if (found == nullptr) {
    error->assign("not set");
    return false;
  }
  value->assign(found);
  return true;
}

}  // namespace probe
