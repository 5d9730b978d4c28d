#pragma once

#include <stddef.h>

#include "probe/text.h"

namespace pellam {
PROBE_NAMESPACE_BEGIN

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

/// Every code point a quoted literal writes as \u{...}: the property
/// Grapheme_Extend and the general categories Cc, Cf, Cs, Co, Cn, Zl, Zp and
/// Zs except U+0020. Sorted, disjoint and never adjacent. Generated into
/// unicode_tables.cc by make_unicode_tables.py.
CodePointTable escaped_code_point_ranges();

/// The version of the Unicode Character Database the table comes from.
probe::TextView unicode_tables_version();

PROBE_NAMESPACE_END
}  // namespace pellam
