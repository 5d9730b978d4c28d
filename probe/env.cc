/*
 * Builds text reading on read_env_native: the native value is fetched, then converted to UTF-8.
 */
#include "probe/env.h"

#include "probe/program.h"

namespace probe {

bool read_env_text(const char* name, std::string* utf8, std::string* error) {
  NativeString value;
  // A failed read skips the conversion, so its error stands.
  return read_env_native(name, &value, error) && native_to_utf8(value, utf8, error);
}

std::string require_env_text(const char* name) {
  std::string value, error;
  if (!read_env_text(name, &value, &error)) fail_build(std::string("reading ") + name, error);
  return value;
}

}  // namespace probe
