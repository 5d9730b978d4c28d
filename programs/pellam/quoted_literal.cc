#include "programs/pellam/quoted_literal.h"

#include "probe/native_text.h"
#include "probe/utf8.h"

namespace pellam {
PROBE_NAMESPACE_BEGIN

namespace {

/// True for the ASCII characters a quoted literal copies unchanged, so that
/// runs of them can be appended at once.
constexpr bool is_plain_ascii(unsigned char byte) {
  return byte >= 0x20 && byte < 0x7F && byte != '\\' && byte != '"' && byte != '\'';
}

}  // namespace

void append_quoted_literal(probe::TextView utf8, probe::Text* out) {
  out->push_back('"');
  while (!utf8.empty()) {
    size_t plain = 0;
    while (plain < utf8.size() && is_plain_ascii(static_cast<unsigned char>(utf8[plain]))) {
      ++plain;
    }
    out->append(utf8.substr(0, plain));
    utf8.remove_prefix(plain);
    if (utf8.empty()) break;

    char32_t c;
    if (!probe::take_utf8_code_point(&utf8, &c)) {
      // Valid by contract; a stray byte would be written as U+FFFD.
      c = 0xFFFD;
      utf8.remove_prefix(1);
    }
    // The quotes are the literal's own; everything else is escaped as a
    // diagnostic shows it, so that the two never differ.
    if (c == '"' || c == '\'') {
      out->push_back('\\');
      out->push_back(static_cast<char>(c));
    } else {
      probe::append_displayed_code_point(c, out);
    }
  }
  out->push_back('"');
}

probe::Text quote_literal(probe::TextView utf8) {
  probe::Text quoted;
  append_quoted_literal(utf8, &quoted);
  return quoted;
}

PROBE_NAMESPACE_END
}  // namespace pellam
