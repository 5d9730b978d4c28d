/*
 * Asks GetModuleFileNameW for the running executable's path through read_system_string, which
 * grows the buffer for long paths.
 */
#include "probe/system_string_win32.h"

#include <windows.h>

namespace probe {

NativeString own_executable_path() {
  NativeString path;
  (void)read_system_string(
      [](wchar_t* buffer, DWORD capacity) { return GetModuleFileNameW(nullptr, buffer, capacity); },
      &path);
  return path;
}

}  // namespace probe
