#include "probe/native_text.h"

#include "probe/utf8.h"

namespace probe {

NativeString native_from_utf8(std::string_view utf8) { return NativeString(utf8); }

bool native_to_utf8(const NativeString& native, std::string* utf8, std::string* error) {
  if (!is_valid_utf8(native)) {
    error->assign("not valid Unicode text");
    return false;
  }
  utf8->assign(native);
  return true;
}

std::string display_text(const NativeString& text) {
  std::string shown;
  std::string_view rest = text;
  char32_t c;
  while (!rest.empty()) {
    if (take_utf8_code_point(&rest, &c)) {
      append_displayed_code_point(c, &shown);
      continue;
    }
    // Not the start of a well-formed sequence: this byte is shown by value
    // and the next one gets its own chance.
    const auto byte = static_cast<unsigned char>(rest.front());
    shown.append("\\x");
    if (byte < 0x10) shown.push_back('0');
    append_lower_hex(byte, &shown);
    rest.remove_prefix(1);
  }
  return shown;
}

}  // namespace probe
