#include <windows.h>

#include "probe/native_text.h"
#include "probe/program.h"
#include "probe/program_start.h"
#include "probe/system_string_win32.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

namespace {

/// The running executable's file name without its folder and ".exe".
NativeString own_file_name() {
  const NativeString path = own_executable_path();
  NativeView name = path.view();
  const size_t slash = name.find_last_of(L"\\/");
  if (slash != NativeView::npos) name.remove_prefix(slash + 1);
  if (name.size() > 4) {
    const NativeView extension = name.substr(name.size() - 4);
    bool exe = true;
    for (size_t i = 0; i < 4; ++i) {
      wchar_t c = extension[i];
      if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
      exe = exe && c == L".exe"[i];
    }
    if (exe) name = name.substr(0, name.size() - 4);
  }
  return NativeString(name);
}

}  // namespace

void prepare_process() {
  // Nothing to do on Windows: handles are not numbered slots that a pipe or
  // file opened later could take over, and a write to a pipe nobody reads
  // fails with an error code rather than a signal.
}

void started_as_name(const char* const* /*argv*/, Text* name) {
  // argv[0] is in the ANSI code page, which may not hold the name: the
  // executable's own path is exact.
  const NativeString file = own_file_name();
  if (!name->try_reserve(file.size() * kDisplayedUnitBytes)) return;
  append_display_text(file, name);
}

PROBE_NAMESPACE_END
}  // namespace probe
