#include "probe/native_text.h"

#include "probe/utf8.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

NativeString native_from_utf8(TextView utf8) { return NativeString(utf8); }

bool native_to_utf8(NativeView native, Text* utf8, TextView* error) {
  if (!is_valid_utf8(native)) {
    *error = "not valid Unicode text";
    return false;
  }
  utf8->assign(native);
  return true;
}

void append_display_text(NativeView text, Text* out) {
  TextView rest = text;
  char32_t c;
  while (!rest.empty()) {
    if (take_utf8_code_point(&rest, &c)) {
      append_displayed_code_point(c, out);
      continue;
    }
    // Not the start of a well-formed sequence: this byte is shown by value
    // and the next one gets its own chance.
    const auto byte = static_cast<unsigned char>(rest.front());
    out->append("\\x");
    if (byte < 0x10) out->push_back('0');
    append_lower_hex(byte, out);
    rest.remove_prefix(1);
  }
}

PROBE_NAMESPACE_END
}  // namespace probe
