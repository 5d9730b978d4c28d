#pragma once

// For tests and fuzz targets only: the escape rule of the quoted literal
// read straight from ICU's property data, independent of the committed table.

#include <unicode/uchar.h>

namespace pellam {

/// ICU's answer to "is this code point written as \u{...}" (tab, carriage
/// return and line feed included: they are controls, written as \t, \r, \n).
inline bool icu_escapes(char32_t c) {
  const auto code_point = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(code_point, UCHAR_GRAPHEME_EXTEND)) return true;
  switch (u_charType(code_point)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    case U_SPACE_SEPARATOR:
      return c != U' ';
    default:
      return false;
  }
}

}  // namespace pellam
