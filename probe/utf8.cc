#include "probe/utf8.h"

namespace probe {

bool take_utf8_code_point(std::string_view* bytes, char32_t* code_point) {
  if (bytes->empty()) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes->data());
  const unsigned char lead = p[0];
  if (lead < 0x80) {
    *code_point = lead;
    bytes->remove_prefix(1);
    return true;
  }
  // The accepted ranges of the second byte follow the well-formed table of
  // the Unicode standard: they exclude overlong forms (E0, F0), surrogates
  // (ED) and code points above U+10FFFF (F4) in one place.
  size_t length;
  char32_t c;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return false;
  }
  if (bytes->size() < length) return false;
  if (p[1] < low || p[1] > high) return false;
  for (size_t i = 1; i < length; ++i) {
    if (i > 1 && (p[i] < 0x80 || p[i] > 0xBF)) return false;
    c = (c << 6) | (p[i] & 0x3Fu);
  }
  *code_point = c;
  bytes->remove_prefix(length);
  return true;
}

bool is_valid_utf8(std::string_view bytes) {
  char32_t c;
  while (!bytes.empty()) {
    // ASCII runs are the common case: skip them without decoding.
    if (static_cast<unsigned char>(bytes.front()) < 0x80) {
      bytes.remove_prefix(1);
      continue;
    }
    if (!take_utf8_code_point(&bytes, &c)) return false;
  }
  return true;
}

void append_utf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void append_lower_hex(std::uint32_t value, std::string* out) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  char digits[8];
  size_t count = 0;
  do {
    digits[count++] = kHexDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (count > 0) out->push_back(digits[--count]);
}

}  // namespace probe
