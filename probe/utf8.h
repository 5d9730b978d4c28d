#pragma once

#include <stdint.h>

#include "probe/text.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

/// Decodes the well-formed UTF-8 sequence at the front of `*bytes` into
/// `*code_point` and removes it. False, removing nothing, when `*bytes` is
/// empty or starts with anything else: a stray or overlong form, a
/// surrogate, a value above U+10FFFF or a truncated sequence. The one
/// decoder of the library; every reading of UTF-8 goes through it.
[[nodiscard]] bool take_utf8_code_point(TextView* bytes, char32_t* code_point);

/// Checks text that arrives in chunks, cut anywhere, for well-formed UTF-8,
/// holding no more of it than the first bytes of a sequence a cut split.
class Utf8Validator {
 public:
  /// Takes the next chunk of the text; any size, none included.
  void feed(TextView chunk);

  /// True once the text is malformed, whatever follows.
  bool failed() const { return failed_; }

  /// True when everything fed so far, taken as the whole text, is
  /// well-formed: nothing malformed and no sequence waiting for its rest.
  bool valid() const { return !failed_ && pending_size_ == 0; }

 private:
  static constexpr size_t kMaxSequence = 4;  ///< The longest sequence, in bytes.

  /// The last chunk's final bytes, which do not decode yet: the start of a
  /// sequence the next chunk may complete.
  char pending_[kMaxSequence - 1] = {};
  uint8_t pending_size_ = 0;
  bool failed_ = false;
};

/// True when `bytes` is well-formed UTF-8 as a whole: a validator's answer
/// for one chunk.
bool is_valid_utf8(TextView bytes);

/// Appends the UTF-8 form of code point `c`, at most U+10FFFF, to `*out`.
void append_utf8(char32_t c, Text* out);

/// Appends `value` in lowercase hexadecimal without leading zeros to `*out`,
/// as the escapes of diagnostics and the manifest write code points and bytes.
void append_lower_hex(uint32_t value, Text* out);

PROBE_NAMESPACE_END
}  // namespace probe
