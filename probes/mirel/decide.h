#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace mirel {

/// The directive lines mirel-probe writes, in order, for a compiler of minor
/// version `minor` building for target triple `target`.
std::vector<std::string_view> directives(std::uint32_t minor, std::string_view target);

/// True for the two emscripten triples, compared as whole texts.
bool is_emscripten(std::string_view target);

/// True when the triple begins with one of the architectures that have
/// 64-bit atomics in the standard library.
bool has_atomic64(std::string_view target);

}  // namespace mirel
