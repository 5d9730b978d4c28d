#include "probe/long_path_win32.h"

#include <windows.h>

#include "probe/system_string_win32.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

/// True for "\\?\..." and "\\.\..." (either separator): a form that skips
/// the ordinary reading, or names a device.
bool is_device_or_extended(const NativeString& path) {
  return path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]) &&
         (path[2] == L'?' || path[2] == L'.') && (path.size() == 3 || is_separator(path[3]));
}

}  // namespace

NativeString extended_length_path(const NativeString& path) {
  if (path.empty() || is_device_or_extended(path)) return path;
  NativeString full;
  const auto read = [&path](wchar_t* buffer, DWORD capacity) {
    return GetFullPathNameW(path.c_str(), capacity, buffer, nullptr);
  };
  if (!read_system_string(read, &full)) return path;
  if (is_device_or_extended(full)) return full;
  NativeString extended;
  if (full.size() >= 2 && full[1] == L':') {
    extended.append(L"\\\\?\\").append(full);
  } else if (full.size() >= 2 && full[0] == L'\\' && full[1] == L'\\') {
    // A network path, "\\server\share\...".
    extended.append(L"\\\\?\\UNC").append(full.view().substr(1));
  } else {
    return full;
  }
  return extended;
}

PROBE_NAMESPACE_END
}  // namespace probe
