#include "probe/native_text.h"

#include "probe/unicode_escape.h"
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
    case U'\\':
      // Doubled, so that the text "\xff" never shows as a byte 0xFF does.
      out->append("\\\\");
      return;
    default:
      break;
  }
  // Controls, format characters, separators, marks and unassigned code
  // points could break the diagnostic's single line, reorder or hide what the
  // terminal shows, or make two names look alike: written by number.
  if (needs_unicode_escape(c)) {
    out->append("\\u{");
    append_lower_hex(static_cast<uint32_t>(c), out);
    out->push_back('}');
    return;
  }
  append_utf8(c, out);
}

PROBE_NAMESPACE_END
}  // namespace probe
