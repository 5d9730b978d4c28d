/*
 * Turns a Windows error code into one printable line: the system's text is fetched, trimmed,
 * flattened and converted, then the number is added.
 */
#include "probe/error_text_win32.h"

#include <windows.h>

#include "probe/native_text.h"

namespace probe {

std::string error_text(unsigned long code) {
  wchar_t buffer[512];
  // The width mask joins the lines of a long message into one.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
      nullptr, code, 0, buffer, sizeof buffer / sizeof buffer[0], nullptr);
  // FormatMessageW returns 0 on failure, which leaves the message empty and the result as, say,
  // "(error 5)".
  std::wstring message(buffer, length);
  while (!message.empty() && (message.back() == L' ' || message.back() == L'\r' ||
                              message.back() == L'\n' || message.back() == L'.')) {
    message.pop_back();
  }
  for (wchar_t& c : message) {
    if (c == L'\r' || c == L'\n') c = L' ';
  }
  std::string text = display_text(message);
  if (!text.empty()) text.push_back(' ');
  text.append("(error ");
  text.append(std::to_string(code));
  text.push_back(')');
  return text;
}

bool fail_with_last_error(std::string* error) {
  // The code is read before error_text runs, whose own system calls could replace it.
  error->assign(error_text(GetLastError()));
  return false;
}

}  // namespace probe
