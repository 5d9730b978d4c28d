#include "probe/unicode_escape.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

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

PROBE_NAMESPACE_END
}  // namespace probe
