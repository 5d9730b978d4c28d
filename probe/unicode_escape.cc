#include "probe/unicode_escape.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

namespace {

/// The code point in the three bytes from `bytes` on, the most significant
/// first.
char32_t code_point_at(const char* bytes) {
  const unsigned char* const at = reinterpret_cast<const unsigned char*>(bytes);
  return static_cast<char32_t>(at[0]) << 16 | static_cast<char32_t>(at[1]) << 8 | at[2];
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
    if (code_point_at(table.data + middle * kCodePointRangeBytes + 3) < c) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low != table.size && code_point_at(table.data + low * kCodePointRangeBytes) <= c;
}

PROBE_NAMESPACE_END
}  // namespace probe
