// The manifest's quoted literal is a valid string literal of the package
// language: reading its escapes back gives the input exactly, and it holds
// no raw character that the escape table sends to \u{...} (checked against
// ICU's own property data, not the project's table).

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "programs/pellam/quoted_literal.h"
#include "probe/utf8.h"
#include "tests/pellam/icu_escape_reference.h"

namespace {

/// Characters that may not appear raw inside the literal.
bool must_be_escaped(UChar32 c) { return pellam::icu_escapes(static_cast<char32_t>(c)); }

void append_code_point(UChar32 c, std::string* out) {
  char bytes[4];
  int32_t length = 0;
  UBool error = false;
  U8_APPEND(bytes, length, 4, c, error);
  if (error) std::abort();
  out->append(bytes, static_cast<size_t>(length));
}

/// Reads a literal back into the text it stands for; aborts on anything the
/// language would not accept.
std::string unquote(std::string_view literal) {
  if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') std::abort();
  const std::string_view body = literal.substr(1, literal.size() - 2);
  std::string text;
  int32_t i = 0;
  const auto size = static_cast<int32_t>(body.size());
  while (i < size) {
    UChar32 c;
    U8_NEXT(body.data(), i, size, c);
    if (c < 0) std::abort();  // the literal must be valid UTF-8
    if (c == '"' || must_be_escaped(c)) std::abort();
    if (c != '\\') {
      append_code_point(c, &text);
      continue;
    }
    if (i >= size) std::abort();
    const char kind = body[static_cast<size_t>(i++)];
    switch (kind) {
      case 't': text += '\t'; break;
      case 'r': text += '\r'; break;
      case 'n': text += '\n'; break;
      case '\\': case '"': case '\'': text += kind; break;
      case 'u': {
        if (i >= size || body[static_cast<size_t>(i)] != '{') std::abort();
        const size_t close = body.find('}', static_cast<size_t>(i));
        if (close == std::string_view::npos) std::abort();
        const std::string_view hex = body.substr(static_cast<size_t>(i) + 1, close - static_cast<size_t>(i) - 1);
        if (hex.empty() || hex.size() > 6 || (hex.size() > 1 && hex.front() == '0')) std::abort();
        UChar32 value = 0;
        for (const char h : hex) {
          if (h >= '0' && h <= '9') value = value * 16 + (h - '0');
          else if (h >= 'a' && h <= 'f') value = value * 16 + (h - 'a' + 10);
          else std::abort();  // lowercase only
        }
        // Only characters that needed it are escaped, and never a surrogate.
        if (value > 0x10FFFF || U_IS_SURROGATE(value) || !must_be_escaped(value)) std::abort();
        if (value == '\t' || value == '\r' || value == '\n') std::abort();
        append_code_point(value, &text);
        i = static_cast<int32_t>(close) + 1;
        break;
      }
      default:
        std::abort();
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The manifest only ever quotes text that passed the UTF-8 check.
  if (!probe::is_valid_utf8(text)) return 0;
  const probe::Text quoted = pellam::quote_literal(text);
  if (unquote(std::string_view(quoted.c_str(), quoted.size())) != text) std::abort();
  return 0;
}
