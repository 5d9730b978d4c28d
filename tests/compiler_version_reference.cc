/*
 * Reads a version from one complete string, giving up at the first check that fails.
 */
#include "tests/compiler_version_reference.h"

#include <cstdint>
#include <optional>

#include "probe/utf8.h"

namespace probe_test {

namespace {

/// An unsigned 32-bit decimal number with one optional leading '+'.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Tested after the sign is removed, so a lone "+" is refused like empty text.
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after each digit keeps the next multiplication well within 64 bits; 4294967295
    // passes, 4294967296 does not.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

probe::MaybeCompilerVersion parse_compiler_version(std::string_view output) {
  if (!probe::is_valid_utf8(output)) return {};

  const size_t first_dot = output.find('.');
  if (first_dot == std::string_view::npos) return {};
  if (output.substr(0, first_dot) != "rustc 1") return {};

  std::string_view second = output.substr(first_dot + 1);
  // With no second dot the rest stays whole: "rustc 1.35" yields 35, but a line feed after it
  // makes parse_u32 refuse.
  second = second.substr(0, second.find('.'));
  const std::optional<std::uint32_t> minor = parse_u32(second);
  if (!minor) return {};

  return probe::CompilerVersion{*minor, output.find("nightly") != std::string_view::npos};
}

}  // namespace probe_test
