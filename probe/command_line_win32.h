#pragma once

// How the library writes a Windows command line; not part of the library's
// interface.

#include "probe/native_text.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

/// Appends `argument` to `*command_line` so that the C runtime's and
/// CommandLineToArgvW's reading gives it back as exactly one argument:
/// unchanged when it holds no space, tab, line feed, vertical tab or double
/// quote and is not empty; otherwise in double quotes, with a backslash
/// before each double quote and the backslashes that precede a double quote
/// (or the closing one) doubled.
void append_quoted_argument(NativeString* command_line, NativeView argument);

PROBE_NAMESPACE_END
}  // namespace probe
