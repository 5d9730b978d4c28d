#include "probe/compiler_version.h"

#include "probe/env.h"
#include "probe/subprocess.h"

namespace probe {
PROBE_NAMESPACE_BEGIN

namespace {

constexpr TextView kFirstPiece = "rustc 1";
constexpr TextView kNightly = "nightly";

/// Feeds the compiler's output to a version reader as it arrives.
class ReaderSink final : public OutputSink {
 public:
  void consume(TextView piece) override { reader.feed(piece); }

  CompilerVersionReader reader;
};

}  // namespace

void CompilerVersionReader::feed(TextView chunk) {
  // A rejected text stays rejected: the rest need not even be looked at.
  if (step_ == Step::kRejected) return;
  read_pieces(chunk);
  find_nightly(chunk);
  utf8_.feed(chunk);
  if (utf8_.failed()) step_ = Step::kRejected;
}

MaybeCompilerVersion CompilerVersionReader::answer() const {
  // A sequence still waiting for its rest is cut short by the end.
  if (!utf8_.valid()) return {};
  if (step_ != Step::kDigits && step_ != Step::kRest) return {};
  return CompilerVersion{minor_, nightly_};
}

void CompilerVersionReader::read_pieces(TextView chunk) {
  const auto add_digit = [this](char c) {
    if (c < '0' || c > '9') return false;
    // Leading zeros add nothing; the check after each digit catches an
    // overflow however many digits follow.
    const uint64_t value = uint64_t{minor_} * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return false;
    minor_ = static_cast<uint32_t>(value);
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

void CompilerVersionReader::find_nightly(TextView chunk) {
  if (nightly_) return;
  // Across the cut: the bytes carried from before and the chunk's first ones.
  char joint[2 * kNightlyCarry];
  const size_t head = chunk.size() < kNightlyCarry ? chunk.size() : kNightlyCarry;
  TextView(nightly_carry_, nightly_carry_size_).copy(joint, nightly_carry_size_);
  chunk.copy(joint + nightly_carry_size_, head);
  const TextView joined(joint, nightly_carry_size_ + head);
  if (joined.find(kNightly) != TextView::npos ||
      chunk.find(kNightly) != TextView::npos) {
    nightly_ = true;
    return;
  }
  // The last bytes of everything so far; a short chunk is all in `joined`.
  const TextView last = chunk.size() >= kNightlyCarry ? chunk : joined;
  const size_t keep = last.size() < kNightlyCarry ? last.size() : kNightlyCarry;
  last.copy(nightly_carry_, keep, last.size() - keep);
  nightly_carry_size_ = static_cast<uint8_t>(keep);
}

MaybeCompilerVersion query_compiler_version() {
  // Every problem on the way is no version, running out of memory too: the
  // calls below answer it as a failure rather than end the program.
  NativeString rustc;
  TextView error;
  if (!read_env_native("RUSTC", &rustc, &error)) return {};
  ReaderSink sink;
  if (!capture_output(rustc, "--version", &sink, &error)) return {};
  return sink.reader.answer();
}

PROBE_NAMESPACE_END
}  // namespace probe
