#pragma once

#include "probe/native_text.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

/// Puts the value of environment variable `name` (ASCII) into `*value`
/// exactly as the platform holds it. False, with "not set" in `*error`, when
/// the variable is not set, or with kOutOfMemory when no memory can be had
/// for the value; an empty value is set.
[[nodiscard]] bool read_env_native(const char* name, NativeString* value, TextView* error);

/// Puts the value of environment variable `name` into `*utf8` as Unicode
/// text. False, with "not set", "not valid Unicode text" or kOutOfMemory in
/// `*error`.
[[nodiscard]] bool read_env_text(const char* name, Text* utf8, TextView* error);

/// Reads environment variable `name` as Unicode text, or stops the program
/// through fail_build ("reading NAME: not set" / "...: not valid Unicode
/// text", or for want of memory as any allocation does).
Text require_env_text(const char* name);

PROBE_NAMESPACE_END
}  // namespace probe
