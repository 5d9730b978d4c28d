#include "probe/command_line_win32.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

void append_quoted_argument(NativeString* command_line, NativeView argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == NativeView::npos) {
    command_line->append(argument);
    return;
  }
  command_line->push_back(L'"');
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal except in a run that ends at a double quote.
    command_line->append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    command_line->push_back(c);
    backslashes = 0;
  }
  command_line->append(2 * backslashes, L'\\');
  command_line->push_back(L'"');
}

PROBE_NAMESPACE_END
}  // namespace probe
