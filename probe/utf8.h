#pragma once

#include <string_view>

namespace probe {

/// True when `bytes` is well-formed UTF-8: no overlong forms, no surrogates,
/// nothing above U+10FFFF and no truncated sequence.
bool is_valid_utf8(std::string_view bytes);

}  // namespace probe
