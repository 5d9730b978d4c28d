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

/// A table of ranges of code points, packed as one literal (which a
/// compiler reads many times faster than as many numbers): `size` ranges of
/// kCodePointRangeBytes bytes from `data` on, each its first and its last
/// code point, both included, in three bytes each, the most significant
/// first.
struct CodePointTable {
  const char* data;
  size_t size;
};

/// The bytes of one range of a CodePointTable.
constexpr size_t kCodePointRangeBytes = 6;

/// Every code point needs_unicode_escape answers true for. Sorted, disjoint
/// and never adjacent. Generated into unicode_tables.cc by
/// make_unicode_tables.py.
CodePointTable escaped_code_point_ranges();

/// The version of the Unicode Character Database the table comes from.
TextView unicode_tables_version();

PROBE_NAMESPACE_END
}  // namespace probe
