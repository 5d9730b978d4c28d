#include "probe/native_text.h"

#include "probe/utf8.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

namespace {

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

/// Puts the code point that starts at `text[*i]` into `*c` and moves `*i`
/// past it; false for an unpaired surrogate, which moves `*i` past that
/// unit only.
bool take_code_point(NativeView text, size_t* i, char32_t* c) {
  const char32_t unit = static_cast<char16_t>(text[*i]);
  ++*i;
  if (is_low_surrogate(unit)) return false;
  if (!is_high_surrogate(unit)) {
    *c = unit;
    return true;
  }
  if (*i == text.size()) return false;
  const char32_t low = static_cast<char16_t>(text[*i]);
  if (!is_low_surrogate(low)) return false;
  ++*i;
  *c = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  return true;
}

}  // namespace

NativeString native_from_utf8(TextView utf8) {
  NativeString native;
  if (!native.try_reserve(utf8.size())) fail_out_of_memory();
  char32_t c;
  while (!utf8.empty()) {
    // The text is valid by contract; a stray byte would become U+FFFD.
    if (!take_utf8_code_point(&utf8, &c)) {
      c = 0xFFFD;
      utf8.remove_prefix(1);
    }
    if (c >= 0x10000) {
      native.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
      native.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      native.push_back(static_cast<wchar_t>(c));
    }
  }
  return native;
}

bool native_to_utf8(NativeView native, Text* utf8, TextView* error) {
  utf8->clear();
  if (!utf8->try_reserve(native.size())) fail_out_of_memory();
  size_t i = 0;
  char32_t c;
  while (i < native.size()) {
    if (!take_code_point(native, &i, &c)) {
      *error = "not valid Unicode text";
      return false;
    }
    append_utf8(c, utf8);
  }
  return true;
}

void append_display_text(NativeView text, Text* out) {
  size_t i = 0;
  char32_t c;
  while (i < text.size()) {
    const size_t start = i;
    if (take_code_point(text, &i, &c)) {
      append_displayed_code_point(c, out);
      continue;
    }
    // An unpaired surrogate is shown by its unit's value.
    out->append("\\u{");
    append_lower_hex(static_cast<char16_t>(text[start]), out);
    out->push_back('}');
  }
}

PROBE_NAMESPACE_END
}  // namespace probe
