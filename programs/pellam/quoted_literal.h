#pragma once

#include "probe/text.h"

namespace pellam {
PROBE_NAMESPACE_BEGIN

/// True when a quoted literal writes code point `c` as \u{...}: the property
/// Grapheme_Extend, or the general category Cc, Cf, Cs, Co, Cn, Zl, Zp or Zs
/// other than the space U+0020. Tab, carriage return and line feed answer
/// true as well, although the literal writes them as \t, \r and \n.
bool needs_unicode_escape(char32_t c);

/// Appends `utf8`, which must be valid UTF-8, to `*out` as a quoted literal:
/// a double quote, the text with its escapes, a double quote. Tab, carriage
/// return and line feed become \t, \r, \n; backslash, double and single quote
/// get a backslash before them; every code point needs_unicode_escape names
/// becomes \u{<lowercase hex without leading zeros>}; all else stays itself.
void append_quoted_literal(probe::TextView utf8, probe::Text* out);

/// `utf8`, which must be valid UTF-8, as a quoted literal (see
/// append_quoted_literal).
probe::Text quote_literal(probe::TextView utf8);

PROBE_NAMESPACE_END
}  // namespace pellam
