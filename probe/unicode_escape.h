#pragma once

#include <stddef.h>

#include "probe/text.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

/// True when code point `c` is written as \u{...} wherever the library shows
/// text escaped (pellam-gen's quoted literal, a diagnostic's display): the
/// property Grapheme_Extend, or the general category Cc, Cf, Cs, Co, Cn, Zl,
/// Zp or Zs other than the space U+0020. Tab, carriage return and line feed
/// answer true as well, although both write them as \t, \r and \n.
bool needs_unicode_escape(char32_t c);

/// The code points `first` to `last`, both included.
struct CodePointRange {
  char32_t first;
  char32_t last;
};

/// A table of ranges: `size` of them from `data` on.
struct CodePointTable {
  const CodePointRange* data;
  size_t size;
};

/// Every code point needs_unicode_escape answers true for. Sorted, disjoint
/// and never adjacent. Generated into unicode_tables.cc by
/// make_unicode_tables.py.
CodePointTable escaped_code_point_ranges();

/// The version of the Unicode Character Database the table comes from.
TextView unicode_tables_version();

PROBE_NAMESPACE_END
}  // namespace probe
