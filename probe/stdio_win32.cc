#include "probe/stdio.h"

#include <windows.h>

#include "probe/error_text_win32.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

bool write_std_stream(StdStream stream, TextView bytes, TextView* error) {
  const HANDLE handle =
      GetStdHandle(stream == StdStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  // Started without the stream at all: the lines are lost, as agreed.
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count; the file is binary, so a line feed
    // stays a bare line feed.
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
      const DWORD code = GetLastError();
      // A handle value that names nothing is "no stream" as well.
      if (code == ERROR_INVALID_HANDLE) return true;
      *error = error_text(code);
      return false;
    }
    // A stream that takes nothing would have the loop spin.
    if (written == 0) {
      *error = error_text(ERROR_WRITE_FAULT);
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

PROBE_NAMESPACE_END
}  // namespace probe
