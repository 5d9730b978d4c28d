#include "probe/error_text_win32.h"

#include <windows.h>

#include "probe/native_text.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

TextView error_text(unsigned long code) {
  // One buffer, so that a call reporting an error hands out a view, as on
  // POSIX, where strerror's texts are the system's own.
  static Text text;
  wchar_t buffer[512];
  // The width mask joins the lines of a long message into one.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
      nullptr, code, 0, buffer, sizeof buffer / sizeof buffer[0], nullptr);
  DWORD kept = length;
  while (kept > 0 && (buffer[kept - 1] == L' ' || buffer[kept - 1] == L'\r' ||
                      buffer[kept - 1] == L'\n' || buffer[kept - 1] == L'.')) {
    --kept;
  }
  for (DWORD i = 0; i < kept; ++i) {
    if (buffer[i] == L'\r' || buffer[i] == L'\n') buffer[i] = L' ';
  }
  text.clear();
  append_display_text(NativeView(buffer, kept), &text);
  if (!text.empty()) text.push_back(' ');
  text.append("(error ");
  append_decimal(code, &text);
  text.push_back(')');
  return text.view();
}

bool fail_with_last_error(TextView* error) {
  *error = error_text(GetLastError());
  return false;
}

PROBE_NAMESPACE_END
}  // namespace probe
