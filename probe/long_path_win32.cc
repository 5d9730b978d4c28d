#include "probe/long_path_win32.h"

namespace probe {

namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_drive_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

}  // namespace

NativeString extended_length_path(const NativeString& path) {
  NativeString extended;
  size_t rest;  // Where the part after the prefix starts, at a separator.
  if (path.size() >= 3 && is_drive_letter(path[0]) && path[1] == L':' && is_separator(path[2])) {
    extended.assign(L"\\\\?\\");
    extended.append(path, 0, 2);
    rest = 2;
  } else if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    // "\\?\" and "\\.\" (with either separator) already skip the ordinary
    // reading or name a device.
    if (path.size() >= 3 && (path[2] == L'?' || path[2] == L'.') &&
        (path.size() == 3 || is_separator(path[3]))) {
      return path;
    }
    extended.assign(L"\\\\?\\UNC");
    rest = 1;
  } else {
    return path;
  }
  extended.reserve(path.size() + 8);
  size_t i = rest;
  while (i < path.size()) {
    if (is_separator(path[i])) {
      while (i < path.size() && is_separator(path[i])) ++i;
      extended.push_back(L'\\');
      continue;
    }
    size_t end = i;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const NativeString::size_type length = end - i;
    if (path.compare(i, length, L".") == 0 || path.compare(i, length, L"..") == 0) return path;
    extended.append(path, i, length);
    i = end;
  }
  return extended;
}

}  // namespace probe
