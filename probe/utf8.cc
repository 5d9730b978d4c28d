#include "probe/utf8.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

namespace {

/// What the bytes at the front of a text are.
enum class Front {
  kCodePoint,  ///< A well-formed sequence.
  kMalformed,  ///< Never the start of one, whatever bytes follow.
  kCutShort,   ///< The start of one that the text ends inside.
};

/// Reads the sequence at the front of `bytes`, which is not empty; for a
/// well-formed one, its code point and length go into `*code_point` and
/// `*length`.
Front read_front(TextView bytes, char32_t* code_point, size_t* length) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char lead = p[0];
  if (lead < 0x80) {
    *code_point = lead;
    *length = 1;
    return Front::kCodePoint;
  }
  // The accepted ranges of the second byte follow the well-formed table of
  // the Unicode standard: they exclude overlong forms (E0, F0), surrogates
  // (ED) and code points above U+10FFFF (F4) in one place.
  size_t needed;
  char32_t c;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 2;
    c = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 3;
    c = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 4;
    c = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return Front::kMalformed;
  }
  for (size_t i = 1; i < needed; ++i) {
    // Each byte there is judged first: a bad one makes the sequence
    // malformed, not merely cut short.
    if (i == bytes.size()) return Front::kCutShort;
    if (p[i] < (i == 1 ? low : 0x80) || p[i] > (i == 1 ? high : 0xBF)) return Front::kMalformed;
    c = (c << 6) | (p[i] & 0x3Fu);
  }
  *code_point = c;
  *length = needed;
  return Front::kCodePoint;
}

}  // namespace

bool take_utf8_code_point(TextView* bytes, char32_t* code_point) {
  size_t length;
  if (bytes->empty() || read_front(*bytes, code_point, &length) != Front::kCodePoint) return false;
  bytes->remove_prefix(length);
  return true;
}

void Utf8Validator::feed(TextView chunk) {
  if (failed_) return;
  char32_t code_point;
  size_t length;
  if (pending_size_ != 0 && !chunk.empty()) {
    // First the sequence the last chunk left cut short, completed from this
    // one's first bytes.
    char joint[kMaxSequence];
    const size_t room = kMaxSequence - pending_size_;
    const size_t take = chunk.size() < room ? chunk.size() : room;
    TextView(pending_, pending_size_).copy(joint, pending_size_);
    chunk.copy(joint + pending_size_, take);
    switch (read_front(TextView(joint, pending_size_ + take), &code_point, &length)) {
      case Front::kMalformed:
        failed_ = true;
        return;
      case Front::kCutShort:
        // This chunk, all taken, ended before the sequence could.
        TextView(joint, pending_size_ + take).copy(pending_, pending_size_ + take);
        pending_size_ = static_cast<uint8_t>(pending_size_ + take);
        return;
      case Front::kCodePoint:
        chunk.remove_prefix(length - pending_size_);
        pending_size_ = 0;
        break;
    }
  }
  while (!chunk.empty()) {
    // ASCII, the bulk of most text, is one code point per byte: only the
    // other bytes need the decoder.
    size_t ascii = 0;
    while (ascii < chunk.size() && static_cast<unsigned char>(chunk[ascii]) < 0x80) ++ascii;
    chunk.remove_prefix(ascii);
    if (chunk.empty()) break;
    switch (read_front(chunk, &code_point, &length)) {
      case Front::kMalformed:
        failed_ = true;
        return;
      case Front::kCutShort:
        // At most three bytes: the next chunk may complete them.
        chunk.copy(pending_, chunk.size());
        pending_size_ = static_cast<uint8_t>(chunk.size());
        return;
      case Front::kCodePoint:
        chunk.remove_prefix(length);
        break;
    }
  }
}

bool is_valid_utf8(TextView bytes) {
  Utf8Validator validator;
  validator.feed(bytes);
  return validator.valid();
}

void append_utf8(char32_t c, Text* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void append_lower_hex(uint32_t value, Text* out) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  char digits[8];
  size_t count = 0;
  do {
    digits[count++] = kHexDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (count > 0) out->push_back(digits[--count]);
}

PROBE_NAMESPACE_END
}  // namespace probe
