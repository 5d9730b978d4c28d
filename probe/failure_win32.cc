#include <windows.h>

#include "probe/failure.h"
#include "probe/native_text.h"

namespace probe {

namespace {

/// The running executable's file name without its folder and ".exe".
std::wstring own_file_name() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A full buffer means the path was cut short.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  if (slash != std::wstring::npos) path.erase(0, slash + 1);
  if (path.size() > 4) {
    std::wstring extension = path.substr(path.size() - 4);
    for (wchar_t& c : extension) {
      if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    if (extension == L".exe") path.resize(path.size() - 4);
  }
  return path;
}

}  // namespace

std::string started_as_name(const char* const* /*argv*/) {
  // argv[0] is in the ANSI code page, which may not hold the name: the
  // executable's own path is exact.
  return display_text(own_file_name());
}

}  // namespace probe
