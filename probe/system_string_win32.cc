#include "probe/system_string_win32.h"

#include <windows.h>

namespace probe {
PROBE_NAMESPACE_BEGIN

NativeString own_executable_path() {
  NativeString path;
  (void)read_system_string(
      [](wchar_t* buffer, DWORD capacity) { return GetModuleFileNameW(nullptr, buffer, capacity); },
      &path);
  return path;
}

PROBE_NAMESPACE_END
}  // namespace probe
