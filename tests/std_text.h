#pragma once

// The library's text as the standard library's, for the tests' comparisons
// and messages.

#include <ostream>
#include <string>

#include "probe/text.h"

namespace probe_test {

/// `text` as a std::string.
inline std::string std_text(probe::TextView text) { return std::string(text.data(), text.size()); }

/// `text` as a std::wstring.
inline std::wstring std_text(probe::BasicTextView<wchar_t> text) {
  return std::wstring(text.data(), text.size());
}

}  // namespace probe_test

namespace probe {

/// Shows a view in the tests' messages as its bytes.
inline void PrintTo(TextView text, std::ostream* os) { *os << probe_test::std_text(text); }

}  // namespace probe
