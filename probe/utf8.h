#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace probe {

/// Decodes the well-formed UTF-8 sequence at the front of `*bytes` into
/// `*code_point` and removes it. False, removing nothing, when `*bytes` is
/// empty or starts with anything else: a stray or overlong form, a
/// surrogate, a value above U+10FFFF or a truncated sequence. The one
/// decoder of the library; every reading of UTF-8 goes through it.
[[nodiscard]] bool take_utf8_code_point(std::string_view* bytes, char32_t* code_point);

/// True when `bytes` is well-formed UTF-8 as a whole.
bool is_valid_utf8(std::string_view bytes);

/// Appends the UTF-8 form of code point `c`, at most U+10FFFF, to `*out`.
void append_utf8(char32_t c, std::string* out);

/// Appends `value` in lowercase hexadecimal without leading zeros to `*out`,
/// as the escapes of diagnostics and the manifest write code points and bytes.
void append_lower_hex(std::uint32_t value, std::string* out);

}  // namespace probe
