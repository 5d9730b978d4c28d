#include "probe/program_search_win32.h"

#include <windows.h>

#include "probe/env.h"
#include "probe/system_string_win32.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

namespace {

/// True when `folder`\`file` is a file (not a folder); its path goes into
/// `*path`.
[[nodiscard]] bool file_in(NativeView folder, NativeView file, NativeString* path) {
  if (folder.empty()) return false;
  path->assign(folder);
  if (path->back() != L'\\' && path->back() != L'/') path->push_back(L'\\');
  path->append(file);
  const DWORD attributes = GetFileAttributesW(path->c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

ProgramSearch this_process_search() {
  ProgramSearch search;
  const NativeString executable = own_executable_path();
  const size_t separator = executable.view().find_last_of(L"\\/");
  if (separator != NativeView::npos) search.own_folder.assign(executable.view().substr(0, separator));
  NativeString system, windows;
  (void)read_system_string(
      [](wchar_t* buffer, UINT capacity) { return GetSystemDirectoryW(buffer, capacity); }, &system);
  (void)read_system_string(
      [](wchar_t* buffer, UINT capacity) { return GetWindowsDirectoryW(buffer, capacity); },
      &windows);
  search.system_folders[0] = system;
  if (!windows.empty()) search.system_folders[1].append(windows).append(L"\\System");
  search.system_folders[2] = windows;
  TextView not_set;
  if (!read_env_native("PATH", &search.path, &not_set)) search.path.clear();
  return search;
}

bool find_program(const NativeString& name, const ProgramSearch& search, NativeString* found) {
  NativeString file = name;
  if (name.view().find(L'.') == NativeView::npos) file.append(L".exe");
  if (file_in(search.own_folder, file, found)) return true;
  for (const NativeString& folder : search.system_folders) {
    if (file_in(folder, file, found)) return true;
  }
  size_t start = 0;
  while (start <= search.path.size()) {
    size_t end = search.path.view().find(L';', start);
    if (end == NativeView::npos) end = search.path.size();
    if (file_in(search.path.view().substr(start, end - start), file, found)) return true;
    start = end + 1;
  }
  return false;
}

PROBE_NAMESPACE_END
}  // namespace probe
