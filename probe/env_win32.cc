#include <windows.h>

#include "probe/env.h"

namespace probe {

bool read_env_native(const char* name, NativeString* value, std::string* error) {
  // Variable names the library reads are ASCII.
  NativeString wide_name;
  for (const char* p = name; *p != '\0'; ++p) {
    wide_name.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
  }
  value->assign(256, L'\0');
  for (;;) {
    // Zero is the answer both for a missing variable and for an empty one;
    // only the error code tells them apart.
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wide_name.c_str(), value->data(), static_cast<DWORD>(value->size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
        error->assign("not set");
        return false;
      }
      value->clear();
      return true;
    }
    if (length < value->size()) {
      value->resize(length);
      return true;
    }
    // Too small: `length` is the size needed, terminating null included.
    value->resize(length);
  }
}

}  // namespace probe
