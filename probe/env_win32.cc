#include <windows.h>

#include "probe/env.h"
#include "probe/fs.h"

namespace probe {

std::optional<NativeString> read_env_native(const char* name) {
  // Variable names the library reads are ASCII.
  NativeString wide_name;
  for (const char* p = name; *p != '\0'; ++p) {
    wide_name.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
  }
  NativeString value(256, L'\0');
  for (;;) {
    // Zero is the answer both for a missing variable and for an empty one;
    // only the error code tells them apart.
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return NativeString();
    }
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    // Too small: `length` is the size needed, terminating null included.
    value.resize(length);
  }
}

EnvText read_env_text(const char* name) {
  std::optional<NativeString> value = read_env_native(name);
  if (!value) return {EnvText::State::kNotSet, {}};
  EnvText text{EnvText::State::kSet, {}};
  if (!native_to_utf8(*value, &text.utf8)) return {EnvText::State::kNotUnicode, {}};
  return text;
}

}  // namespace probe
