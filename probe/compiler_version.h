#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace probe {

/// What the compiler's version text tells a probe.
struct CompilerVersion {
  std::uint32_t minor_version = 0;  ///< Second dot-separated number.
  bool is_nightly = false;          ///< "nightly" occurs anywhere in the text.

  friend bool operator==(const CompilerVersion&, const CompilerVersion&) = default;
};

/// Reads the whole standard output of `rustc --version`. Answers nothing
/// unless the text is valid UTF-8, its first dot-separated piece is exactly
/// "rustc 1" and its second is an unsigned 32-bit decimal number (one
/// optional leading '+', digits only, no spaces or line feeds).
std::optional<CompilerVersion> parse_compiler_version(std::string_view output);

/// Asks the compiler named by RUSTC for its version. Every problem on the
/// way (RUSTC unset, the program not startable, an unreadable answer) gives
/// nothing; the compiler's exit status and error stream are ignored.
std::optional<CompilerVersion> query_compiler_version();

}  // namespace probe
