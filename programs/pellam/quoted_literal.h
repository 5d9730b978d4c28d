#pragma once

#include "probe/text.h"

namespace pellam {
PROBE_NAMESPACE_BEGIN

/// Appends `utf8`, which must be valid UTF-8, to `*out` as a quoted literal:
/// a double quote, the text with its escapes, a double quote. Double and
/// single quote get a backslash before them; every other code point is
/// written as probe::append_displayed_code_point shows it (\t, \r, \n, \\,
/// \u{<lowercase hex>} for what probe::needs_unicode_escape names, else
/// itself).
void append_quoted_literal(probe::TextView utf8, probe::Text* out);

/// `utf8`, which must be valid UTF-8, as a quoted literal (see
/// append_quoted_literal).
probe::Text quote_literal(probe::TextView utf8);

PROBE_NAMESPACE_END
}  // namespace pellam
