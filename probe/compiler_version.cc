#include "probe/compiler_version.h"

#include <algorithm>
#include <new>
#include <string>

#include "probe/env.h"
#include "probe/subprocess.h"
#include "probe/utf8.h"

namespace probe {

namespace {

constexpr std::string_view kFirstPiece = "rustc 1";
constexpr std::string_view kNightly = "nightly";

/// An unsigned 32-bit decimal number with one optional leading '+'.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

/// The longest UTF-8 sequence.
constexpr size_t kMaxSequence = 4;

/// Feeds the compiler's output to a version reader as it arrives.
class ReaderSink final : public OutputSink {
 public:
  void consume(std::string_view piece) override { reader.feed(piece); }

  CompilerVersionReader reader;
};

}  // namespace

std::optional<CompilerVersion> parse_compiler_version(std::string_view output) {
  if (!is_valid_utf8(output)) return std::nullopt;

  const size_t first_dot = output.find('.');
  if (first_dot == std::string_view::npos) return std::nullopt;
  if (output.substr(0, first_dot) != kFirstPiece) return std::nullopt;

  std::string_view second = output.substr(first_dot + 1);
  second = second.substr(0, second.find('.'));
  const std::optional<std::uint32_t> minor = parse_u32(second);
  if (!minor) return std::nullopt;

  return CompilerVersion{*minor, output.find(kNightly) != std::string_view::npos};
}

void CompilerVersionReader::feed(std::string_view chunk) {
  // A rejected text stays rejected: the rest need not even be looked at.
  if (step_ == Step::kRejected) return;
  read_pieces(chunk);
  find_nightly(chunk);
  check_utf8(chunk);
}

std::optional<CompilerVersion> CompilerVersionReader::answer() const {
  // A sequence still waiting for its rest is cut short by the end.
  if (utf8_carry_size_ != 0) return std::nullopt;
  if (step_ != Step::kDigits && step_ != Step::kRest) return std::nullopt;
  return CompilerVersion{minor_, nightly_};
}

void CompilerVersionReader::read_pieces(std::string_view chunk) {
  const auto add_digit = [this](char c) {
    if (c < '0' || c > '9') return false;
    // Leading zeros add nothing; the check after each digit catches an
    // overflow however many digits follow.
    const std::uint64_t value = std::uint64_t{minor_} * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return false;
    minor_ = static_cast<std::uint32_t>(value);
    return true;
  };
  for (const char c : chunk) {
    switch (step_) {
      case Step::kName:
        if (name_matched_ == kFirstPiece.size()) {
          step_ = c == '.' ? Step::kSign : Step::kRejected;
        } else if (c == kFirstPiece[name_matched_]) {
          ++name_matched_;
        } else {
          step_ = Step::kRejected;
        }
        break;
      case Step::kSign:
      case Step::kFirstDigit:
        if (c == '+' && step_ == Step::kSign) {
          step_ = Step::kFirstDigit;
        } else {
          step_ = add_digit(c) ? Step::kDigits : Step::kRejected;
        }
        break;
      case Step::kDigits:
        if (c == '.') {
          step_ = Step::kRest;
        } else if (!add_digit(c)) {
          step_ = Step::kRejected;
        }
        break;
      case Step::kRest:
      case Step::kRejected:
        return;
    }
  }
}

void CompilerVersionReader::find_nightly(std::string_view chunk) {
  if (nightly_) return;
  // Across the cut: the bytes carried from before and the chunk's first ones.
  char joint[2 * kNightlyCarry];
  const size_t head = std::min(chunk.size(), kNightlyCarry);
  std::copy_n(nightly_carry_, nightly_carry_size_, joint);
  std::copy_n(chunk.begin(), head, joint + nightly_carry_size_);
  const std::string_view joined(joint, nightly_carry_size_ + head);
  if (joined.find(kNightly) != std::string_view::npos ||
      chunk.find(kNightly) != std::string_view::npos) {
    nightly_ = true;
    return;
  }
  // The last bytes of everything so far; a short chunk is all in `joined`.
  const std::string_view last = chunk.size() >= kNightlyCarry ? chunk : joined;
  const size_t keep = std::min(last.size(), kNightlyCarry);
  std::copy_n(last.end() - static_cast<std::ptrdiff_t>(keep), keep, nightly_carry_);
  nightly_carry_size_ = static_cast<std::uint8_t>(keep);
}

void CompilerVersionReader::check_utf8(std::string_view chunk) {
  char32_t code_point;
  if (utf8_carry_size_ != 0) {
    // First the bytes the last chunk left undecided, with as many of this
    // one's as a sequence can take.
    char joint[kMaxSequence];
    const size_t take = std::min(kMaxSequence - utf8_carry_size_, chunk.size());
    std::copy_n(utf8_carry_, utf8_carry_size_, joint);
    std::copy_n(chunk.begin(), take, joint + utf8_carry_size_);
    std::string_view rest(joint, utf8_carry_size_ + take);
    if (!take_utf8_code_point(&rest, &code_point)) {
      if (rest.size() == kMaxSequence) {
        step_ = Step::kRejected;
        return;
      }
      // This chunk ended before the sequence could: still undecided.
      std::copy_n(joint, rest.size(), utf8_carry_);
      utf8_carry_size_ = static_cast<std::uint8_t>(rest.size());
      return;
    }
    // The sequence used every carried byte (alone they did not decode) and
    // some of this chunk's; the loop below reads the rest.
    chunk.remove_prefix(take - rest.size());
    utf8_carry_size_ = 0;
  }
  while (!chunk.empty()) {
    // ASCII, the bulk of any answer, is one code point per byte: only the
    // other bytes need the decoder.
    const auto non_ascii = std::find_if(chunk.begin(), chunk.end(), [](char c) {
      return static_cast<unsigned char>(c) >= 0x80;
    });
    chunk.remove_prefix(static_cast<size_t>(non_ascii - chunk.begin()));
    if (chunk.empty()) break;
    if (take_utf8_code_point(&chunk, &code_point)) continue;
    // With a whole sequence's worth of bytes at hand the failure is final;
    // with fewer, the next chunk may complete them.
    if (chunk.size() >= kMaxSequence) {
      step_ = Step::kRejected;
      return;
    }
    std::copy_n(chunk.begin(), chunk.size(), utf8_carry_);
    utf8_carry_size_ = static_cast<std::uint8_t>(chunk.size());
    return;
  }
}

std::optional<CompilerVersion> query_compiler_version() {
  // Running out of memory is one more problem on the way: no version.
  try {
    NativeString rustc;
    std::string error;
    if (!read_env_native("RUSTC", &rustc, &error)) return std::nullopt;
    ReaderSink sink;
    if (!capture_output(rustc, "--version", &sink, &error)) return std::nullopt;
    return sink.reader.answer();
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace probe
