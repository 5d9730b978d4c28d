#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace probe {

/// True when `bytes` is well-formed UTF-8: no overlong forms, no surrogates,
/// nothing above U+10FFFF and no truncated sequence.
bool is_valid_utf8(std::string_view bytes);

/// Decodes the code point at the front of `*bytes` and removes its bytes.
/// Meant for text already checked with is_valid_utf8; a malformed or
/// truncated sequence still stays within bounds and reads as one byte of
/// U+FFFD.
char32_t take_utf8_code_point(std::string_view* bytes);

/// Appends the UTF-8 form of code point `c`, at most U+10FFFF, to `*out`.
void append_utf8(char32_t c, std::string* out);

/// Appends `value` in lowercase hexadecimal without leading zeros to `*out`,
/// as the escapes of diagnostics and the manifest write code points and bytes.
void append_lower_hex(std::uint32_t value, std::string* out);

}  // namespace probe
