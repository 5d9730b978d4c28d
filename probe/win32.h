#pragma once

// Helpers the library's Windows files share; not part of its interface.

#include <string>
#include <string_view>

namespace probe {

/// The system's text for Windows error `code` on one line, without its
/// final full stop, followed by " (error <code>)".
std::string error_text(unsigned long code);

/// Appends `argument` to `*command_line` so that the C runtime's and
/// CommandLineToArgvW's reading gives it back as exactly one argument:
/// unchanged when it holds no space, tab, line feed, vertical tab or double
/// quote and is not empty; otherwise in double quotes, with a backslash
/// before each double quote and the backslashes that precede a double quote
/// (or the closing one) doubled.
void append_quoted_argument(std::wstring* command_line, std::wstring_view argument);

}  // namespace probe
