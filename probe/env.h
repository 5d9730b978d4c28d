#pragma once

#include <string>

#include "probe/native_text.h"

namespace probe {

/// Puts the value of environment variable `name` (ASCII) into `*value`
/// exactly as the platform holds it. False, with "not set" in `*error`, when
/// the variable is not set; an empty value is set.
[[nodiscard]] bool read_env_native(const char* name, NativeString* value, std::string* error);

/// Puts the value of environment variable `name` into `*utf8` as Unicode
/// text. False, with "not set" or "not valid Unicode text" in `*error`.
[[nodiscard]] bool read_env_text(const char* name, std::string* utf8, std::string* error);

/// Reads environment variable `name` as Unicode text, or stops the program
/// through fail_build ("reading NAME: not set" / "...: not valid Unicode
/// text").
std::string require_env_text(const char* name);

}  // namespace probe
