#include "programs/pellam/quoted_literal.h"

#include "programs/pellam/unicode_tables.h"
#include "probe/utf8.h"

namespace pellam {
PROBE_NAMESPACE_BEGIN

namespace {

/// True for the ASCII characters a quoted literal copies unchanged, so that
/// runs of them can be appended at once.
constexpr bool is_plain_ascii(unsigned char byte) {
  return byte >= 0x20 && byte < 0x7F && byte != '\\' && byte != '"' && byte != '\'';
}

void append_unicode_escape(char32_t c, probe::Text* out) {
  out->append("\\u{");
  probe::append_lower_hex(static_cast<uint32_t>(c), out);
  out->push_back('}');
}

}  // namespace

bool needs_unicode_escape(char32_t c) {
  // Most paths are ASCII: answer those without searching the table.
  if (c < 0x80) return c < 0x20 || c == 0x7F;
  const CodePointTable table = escaped_code_point_ranges();
  // The first range that ends at or after c is the only one that can hold
  // it: a binary search for it over [low, high).
  size_t low = 0;
  size_t high = table.size;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (table.data[middle].last < c) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low != table.size && table.data[low].first <= c;
}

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
    switch (c) {
      case '\t':
        out->append("\\t");
        break;
      case '\r':
        out->append("\\r");
        break;
      case '\n':
        out->append("\\n");
        break;
      case '\\':
      case '"':
      case '\'':
        out->push_back('\\');
        out->push_back(static_cast<char>(c));
        break;
      default:
        if (needs_unicode_escape(c)) {
          append_unicode_escape(c, out);
        } else {
          probe::append_utf8(c, out);
        }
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
