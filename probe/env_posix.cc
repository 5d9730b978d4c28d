#include <stdlib.h>

#include "probe/env.h"
#include "probe/utf8.h"

namespace probe {

std::optional<NativeString> read_env_native(const char* name) {
  const char* value = getenv(name);
  if (value == nullptr) return std::nullopt;
  return NativeString(value);
}

EnvText read_env_text(const char* name) {
  std::optional<NativeString> value = read_env_native(name);
  if (!value) return {EnvText::State::kNotSet, {}};
  if (!is_valid_utf8(*value)) return {EnvText::State::kNotUnicode, {}};
  return {EnvText::State::kSet, std::move(*value)};
}

}  // namespace probe
