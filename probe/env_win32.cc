#include <windows.h>

#include "probe/env.h"
#include "probe/system_string_win32.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

bool read_env_native(const char* name, NativeString* value, TextView* error) {
  // Variable names the library reads are ASCII.
  NativeString wide_name;
  for (const char* p = name; *p != '\0'; ++p) {
    wide_name.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
  }
  const bool found = read_system_string(
      [&wide_name](wchar_t* buffer, DWORD capacity) {
        // Zero is the answer both for a missing variable and for an empty
        // one; only the error code tells them apart.
        SetLastError(ERROR_SUCCESS);
        return GetEnvironmentVariableW(wide_name.c_str(), buffer, capacity);
      },
      value);
  if (!found && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
    *error = "not set";
    return false;
  }
  return true;
}

PROBE_NAMESPACE_END
}  // namespace probe
