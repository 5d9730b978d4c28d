#include "probe/native_text.h"

#include "probe/utf8.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

Text display_text(NativeView text) {
  Text shown;
  append_display_text(text, &shown);
  return shown;
}

void append_displayed_code_point(char32_t c, Text* out) {
  switch (c) {
    case U'\t':
      out->append("\\t");
      return;
    case U'\r':
      out->append("\\r");
      return;
    case U'\n':
      out->append("\\n");
      return;
    default:
      break;
  }
  // Controls could break the diagnostic's single line or the terminal
  // showing it: written by number.
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
    out->append("\\u{");
    append_lower_hex(static_cast<uint32_t>(c), out);
    out->push_back('}');
    return;
  }
  append_utf8(c, out);
}

PROBE_NAMESPACE_END
}  // namespace probe
