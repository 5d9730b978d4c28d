#pragma once

#include <stdint.h>

#include "probe/text.h"

#include "probe/utf8.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

/// What the compiler's version text tells a probe.
struct CompilerVersion {
  uint32_t minor_version = 0;  ///< Second dot-separated number.
  bool is_nightly = false;          ///< "nightly" occurs anywhere in the text.

  /// Equal when both fields are.
  friend bool operator==(const CompilerVersion& a, const CompilerVersion& b) {
    return a.minor_version == b.minor_version && a.is_nightly == b.is_nightly;
  }
  /// Not equal when either field differs.
  friend bool operator!=(const CompilerVersion& a, const CompilerVersion& b) { return !(a == b); }
};

/// A compiler's version, or none: of std::optional's interface what the
/// probes use, without its header, which the crate's one-unit compile would
/// otherwise parse for this alone (some 5 % of that compile).
class MaybeCompilerVersion {
 public:
  /// None.
  constexpr MaybeCompilerVersion() = default;
  /// `version`; implicit, as std::optional's, so that a version is returned
  /// as it is.
  constexpr MaybeCompilerVersion(CompilerVersion version) : version_(version), known_(true) {}

  /// Whether there is a version.
  constexpr explicit operator bool() const { return known_; }
  /// The version; only when there is one.
  constexpr const CompilerVersion& operator*() const { return version_; }
  /// The version's fields; only when there is one.
  constexpr const CompilerVersion* operator->() const { return &version_; }

  /// Equal when both are none or both the same version.
  friend bool operator==(const MaybeCompilerVersion& a, const MaybeCompilerVersion& b) {
    return a.known_ == b.known_ && (!a.known_ || a.version_ == b.version_);
  }
  /// Not equal when one is none and the other not, or the versions differ.
  friend bool operator!=(const MaybeCompilerVersion& a, const MaybeCompilerVersion& b) { return !(a == b); }

 private:
  CompilerVersion version_;
  bool known_ = false;
};

/// Reads the standard output of `rustc --version` as it arrives, cut into
/// chunks anywhere, in memory that does not grow with it. Its answer for the
/// whole is nothing unless the text is valid UTF-8, its first dot-separated
/// piece is exactly "rustc 1" and its second is an unsigned 32-bit decimal
/// number (one optional leading '+', digits only, no spaces or line feeds).
class CompilerVersionReader {
 public:
  /// Takes the next chunk of the output; any size, none included.
  void feed(TextView chunk);

  /// The answer for everything fed so far, taken as the whole output.
  MaybeCompilerVersion answer() const;

 private:
  /// Where the reading of the first two pieces stands.
  enum class Step : uint8_t {
    kName,        ///< Within the first piece, which must be "rustc 1".
    kSign,        ///< At the start of the second piece.
    kFirstDigit,  ///< After the second piece's plus sign.
    kDigits,      ///< Within the second piece's digits.
    kRest,        ///< After the second piece: only text checks remain.
    kRejected,    ///< No answer, whatever follows.
  };

  void read_pieces(TextView chunk);
  void find_nightly(TextView chunk);

  static constexpr size_t kNightlyCarry = 6;  ///< "nightly" less one byte.

  Step step_ = Step::kName;
  uint8_t name_matched_ = 0;  ///< Bytes of "rustc 1" seen so far.
  uint32_t minor_ = 0;
  bool nightly_ = false;
  /// The chunks' last bytes, where "nightly" may start.
  char nightly_carry_[kNightlyCarry] = {};
  uint8_t nightly_carry_size_ = 0;
  Utf8Validator utf8_;
};

/// Asks the compiler named by RUSTC for its version. Every problem on the
/// way (RUSTC unset, the program not startable, an unreadable answer, no
/// memory) gives nothing; the compiler's exit status and error stream are
/// ignored. Its output is read as it arrives, never kept whole.
MaybeCompilerVersion query_compiler_version();

PROBE_NAMESPACE_END
}  // namespace probe
