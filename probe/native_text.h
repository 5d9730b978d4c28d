#pragma once

#include "probe/text.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

/// A string as the platform's interfaces take it: bytes on POSIX, UTF-16 on
/// Windows. Values of this type are passed on unchanged, never converted.
#ifdef _WIN32
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif
using NativeString = BasicText<NativeChar>;
using NativeView = BasicTextView<NativeChar>;

/// `utf8`, which must be valid UTF-8, as a platform string.
NativeString native_from_utf8(TextView utf8);

/// Puts the text of `native` in UTF-8 into `*utf8`. False, with the reason in
/// `*error` and `*utf8` unspecified, when `native` is not valid Unicode text
/// (bytes that are not UTF-8; UTF-16 with an unpaired surrogate).
[[nodiscard]] bool native_to_utf8(NativeView native, Text* utf8, TextView* error);

/// `text` (a path, a program name, a system message) as one line of UTF-8
/// for a diagnostic, whatever it holds: each code point as
/// append_displayed_code_point shows it, and each byte (Windows: UTF-16 unit)
/// that is not part of valid Unicode text as \xNN (\u{dNNN}).
Text display_text(NativeView text);

/// Appends display_text(text) to `*out`: at most kDisplayedUnitBytes bytes
/// for each unit of `text`, so that a caller who reserved that much first
/// allocates nothing here.
void append_display_text(NativeView text, Text* out);

/// The most bytes append_display_text writes for one unit (\u{d800} for a
/// lone surrogate, \u{2028} for an escaped UTF-16 unit).
inline constexpr size_t kDisplayedUnitBytes = 8;

/// Appends code point `c` as a diagnostic shows it: tab, carriage return and
/// line feed as \t, \r, \n; a backslash as \\; every other code point
/// needs_unicode_escape (probe/unicode_escape.h) names as
/// \u{<lowercase hex>}; everything else, quotes included, as itself in
/// UTF-8. The one display rule of both platforms' display_text.
void append_displayed_code_point(char32_t c, Text* out);

PROBE_NAMESPACE_END
}  // namespace probe
