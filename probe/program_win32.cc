#include <windows.h>

#include "probe/native_text.h"
#include "probe/program.h"
#include "probe/program_start.h"
#include "probe/system_string_win32.h"

namespace probe {

namespace {

/// The running executable's file name without its folder and ".exe".
std::wstring own_file_name() {
  std::wstring path = own_executable_path();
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

void prepare_process() {
  // Nothing to do on Windows: handles are not numbered slots that a pipe or
  // file opened later could take over, and a write to a pipe nobody reads
  // fails with an error code rather than a signal.
}

std::string started_as_name(const char* const* /*argv*/) {
  // argv[0] is in the ANSI code page, which may not hold the name: the
  // executable's own path is exact.
  return display_text(own_file_name());
}

}  // namespace probe
