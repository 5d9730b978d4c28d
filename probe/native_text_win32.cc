#include "probe/native_text.h"

#include <optional>

#include "probe/utf8.h"

namespace probe {

namespace {

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

/// The code point that starts at `text[*i]` and moves `*i` past it, or
/// nothing for an unpaired surrogate, which moves `*i` past that unit only.
std::optional<char32_t> take_code_point(const NativeString& text, size_t* i) {
  const char32_t unit = static_cast<char16_t>(text[*i]);
  ++*i;
  if (is_low_surrogate(unit)) return std::nullopt;
  if (!is_high_surrogate(unit)) return unit;
  if (*i == text.size()) return std::nullopt;
  const char32_t low = static_cast<char16_t>(text[*i]);
  if (!is_low_surrogate(low)) return std::nullopt;
  ++*i;
  return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
}

}  // namespace

NativeString native_from_utf8(std::string_view utf8) {
  NativeString native;
  native.reserve(utf8.size());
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

bool native_to_utf8(const NativeString& native, std::string* utf8, std::string* error) {
  utf8->clear();
  utf8->reserve(native.size());
  size_t i = 0;
  while (i < native.size()) {
    const std::optional<char32_t> c = take_code_point(native, &i);
    if (!c) {
      error->assign("not valid Unicode text");
      return false;
    }
    append_utf8(*c, utf8);
  }
  return true;
}

std::string display_text(const NativeString& text) {
  std::string shown;
  size_t i = 0;
  while (i < text.size()) {
    const size_t start = i;
    const std::optional<char32_t> c = take_code_point(text, &i);
    if (c) {
      append_displayed_code_point(*c, &shown);
      continue;
    }
    // An unpaired surrogate is shown by its unit's value.
    shown.append("\\u{");
    append_lower_hex(static_cast<char16_t>(text[start]), &shown);
    shown.push_back('}');
  }
  return shown;
}

}  // namespace probe
