#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace mirel {

/// The directive lines mirel-probe writes, in order, for a compiler of minor
/// version `minor` building for target triple `target`.
std::vector<std::string_view> directives(std::uint32_t minor, std::string_view target);

}  // namespace mirel
