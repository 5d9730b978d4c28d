#include "probe/long_path_win32.h"

#include <windows.h>

#include "probe/system_string_win32.h"

namespace probe {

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
  if (full.size() >= 2 && full[1] == L':') return L"\\\\?\\" + full;
  // A network path, "\\server\share\...".
  if (full.size() >= 2 && full[0] == L'\\' && full[1] == L'\\') return L"\\\\?\\UNC" + full.substr(1);
  return full;
}

}  // namespace probe
