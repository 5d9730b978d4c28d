#pragma once

#include <optional>
#include <string>

namespace probe {

/// A string as the platform's interfaces take it: bytes on POSIX, UTF-16 on
/// Windows. Values of this type are passed on unchanged, never converted.
#ifdef _WIN32
using NativeString = std::wstring;
#else
using NativeString = std::string;
#endif

/// The value of environment variable `name` exactly as the platform holds
/// it, or nothing when it is not set.
std::optional<NativeString> read_env_native(const char* name);

/// The value of an environment variable read as Unicode text.
struct EnvText {
  enum class State { kSet, kNotSet, kNotUnicode };
  State state = State::kNotSet;
  std::string utf8;  ///< The value in UTF-8 when `state` is kSet.
};

/// Reads environment variable `name` as Unicode text.
EnvText read_env_text(const char* name);

/// Reads environment variable `name` as Unicode text, or stops the program
/// through fail_build ("reading NAME: not set" / "... not valid Unicode").
std::string require_env_text(const char* name);

}  // namespace probe
