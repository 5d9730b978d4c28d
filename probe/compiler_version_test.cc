/*
 * Holds two ways of reading a compiler's version text to the same answers: parse_compiler_version
 * takes the whole text at once, CompilerVersionReader is fed pieces and then asked for its answer.
 * Each VersionCase row goes through both tests of VersionTextTest, so a new row is tried whole, at
 * every pair of cuts and byte by byte. Long output has a test of its own, which compares the two
 * readings with each other. All these checks rest on the equality that MaybeCompilerVersionTest
 * pins down.
 */
#include "probe/compiler_version.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/compiler_version_reference.h"

namespace probe {
namespace {

using probe_test::parse_compiler_version;

// The name becomes the end of the test's name, so it must be unique within its suite and hold only
// letters, digits and underscores. An output given as a plain literal would end at its first zero
// byte.
struct VersionCase {
  const char* name;
  std::string output;
  MaybeCompilerVersion expected;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

/// A failed comparison shows the answers, not their bytes.
void PrintTo(const MaybeCompilerVersion& v, std::ostream* os) {
  if (!v) {
    *os << "no version";
  } else {
    *os << "minor " << v->minor_version << (v->is_nightly ? ", nightly" : "");
  }
}

namespace {

class VersionTextTest : public testing::TestWithParam<VersionCase> {};

// The whole-text reading the fuzz target holds the reader against.
TEST_P(VersionTextTest, ReferenceReads) {
  // Checking the reference against the table as well means a wrong row fails here too, not just in
  // the reader's test.
  EXPECT_EQ(parse_compiler_version(GetParam().output), GetParam().expected);
}

/// The reader's answer for `text` fed in the chunks that `cuts`, ascending
/// positions within it, separate.
MaybeCompilerVersion read_in_chunks(std::string_view text, std::initializer_list<size_t> cuts) {
  // For "rustc 1.48" and cuts {3, 7} the reader gets "rus", "tc 1" and ".48". The cuts must
  // ascend: with a smaller one, cut - start would wrap around and substr would feed the whole rest
  // too early. A cut past the end makes a later substr throw.
  CompilerVersionReader reader;
  size_t start = 0;
  for (const size_t cut : cuts) {
    reader.feed(text.substr(start, cut - start));
    start = cut;
  }
  reader.feed(text.substr(start));
  return reader.answer();
}

// However the text is cut: into up to three chunks (empty ones included) or
// byte by byte.
TEST_P(VersionTextTest, ReaderReadsForEveryCut) {
  const std::string& text = GetParam().output;
  // Both bounds include text.size(), so the first, middle or last chunk can be empty; a text of 3
  // bytes gives 10 pairs, an empty one just (0, 0). Each pair reads the whole text again, so the
  // work grows with the cube of its length: keep the rows short.
  for (size_t first = 0; first <= text.size(); ++first) {
    for (size_t second = first; second <= text.size(); ++second) {
      ASSERT_EQ(read_in_chunks(text, {first, second}), GetParam().expected)
          << "cut at " << first << " and " << second;
    }
  }
  CompilerVersionReader reader;
  // Each view points at the loop's own copy of one character, which is gone by the next round, so
  // the reader has to keep what it needs itself. For an empty text, answer() is called without any
  // feed.
  for (const char c : text) reader.feed(std::string_view(&c, 1));
  EXPECT_EQ(reader.answer(), GetParam().expected) << "byte by byte";
}

TEST(CompilerVersionReaderTest, LongOutputInChunksOfEverySize) {
  const std::string filler(100000, 'x');
  // The filler separates the version from what decides the answer: "nightly", nothing, a complete
  // three-byte character or a truncated one. The word starts at byte 100014, so chunks of 7 bytes
  // cut it after "ni", while chunks of 17 hold it whole.
  for (const std::string& text :
       {"rustc 1.35.0 " + filler + " nightly\n", "rustc 1.35.0 " + filler + "\n",
        "rustc 1.35.0 " + filler + "\xE2\x82\xAC\n", "rustc 1.35.0 " + filler + "\xE2\x82\n"}) {
    // This shows agreement only; a mistake shared by both readings would have to be caught by the
    // table's stated answers.
    const MaybeCompilerVersion whole = parse_compiler_version(text);
    for (size_t size = 1; size <= 17; ++size) {
      CompilerVersionReader reader;
      for (size_t start = 0; start < text.size(); start += size) {
        reader.feed(std::string_view(text).substr(start, size));
      }
      EXPECT_EQ(reader.answer(), whole) << "chunks of " << size << " bytes";
    }
  }
}

constexpr MaybeCompilerVersion kNone;
constexpr CompilerVersion stable(std::uint32_t minor) { return {minor, false}; }
constexpr CompilerVersion nightly(std::uint32_t minor) { return {minor, true}; }

// No version is none of them, not even the one of the default fields.
TEST(MaybeCompilerVersionTest, ComparesPresenceAndFields) {
  EXPECT_FALSE(static_cast<bool>(kNone));
  EXPECT_NE(kNone, MaybeCompilerVersion(stable(0)));
  EXPECT_EQ(kNone, MaybeCompilerVersion());
  // These pairs differ in one field at a time, so an equality that ignored the minor version or
  // the nightly flag would fail.
  EXPECT_EQ(MaybeCompilerVersion(nightly(48)), MaybeCompilerVersion(nightly(48)));
  EXPECT_NE(MaybeCompilerVersion(nightly(48)), MaybeCompilerVersion(stable(48)));
  EXPECT_NE(MaybeCompilerVersion(stable(47)), MaybeCompilerVersion(stable(48)));
}

// The version must open the text, so a warning line before it gives kNone, but "nightly" counts
// wherever it follows, even on a later line. It is matched by case, and "-beta.3" or "-dev" leaves
// the flag off.
INSTANTIATE_TEST_SUITE_P(
    RealWorld, VersionTextTest,
    testing::Values(
        VersionCase{"stable_with_hash_and_date", "rustc 1.95.0 (59807616e 2026-04-14)\n", stable(95)},
        VersionCase{"beta", "rustc 1.96.0-beta.3 (2f3c1a2b1 2026-04-20)\n", stable(96)},
        VersionCase{"nightly_with_hash", "rustc 1.97.0-nightly (0a1b2c3d4 2026-04-30)\n", nightly(97)},
        VersionCase{"nightly_without_hash_or_date", "rustc 1.97.0-nightly\n", nightly(97)},
        VersionCase{"dev_build", "rustc 1.98.0-dev\n", stable(98)},
        VersionCase{"distribution_without_hash", "rustc 1.63.0\n", stable(63)},
        VersionCase{"distribution_with_parentheses",
                    "rustc 1.85.0 (4d91de4e4 2025-02-17) (built from a source tarball)\n", stable(85)},
        VersionCase{"nightly_only_in_details",
                    "rustc 1.80.0 (051478957 2024-07-21) (nightly-compatible build)\n", nightly(80)},
        VersionCase{"nightly_on_a_later_line", "rustc 1.80.0\nchannel: nightly\n", nightly(80)},
        VersionCase{"capitalised_nightly_is_not", "rustc 1.80.0 (Nightly build)\n", stable(80)},
        VersionCase{"warning_line_first",
                    "warning: custom toolchain\nrustc 1.95.0 (59807616e 2026-04-14)\n", kNone},
        VersionCase{"junk", "command not found\n", kNone},
        VersionCase{"empty", "", kNone}),
    [](const testing::TestParamInfo<VersionCase>& param_info) { return param_info.param.name; });

// These rows fit a split at full stops: "rustc 1.48.0" gives "rustc 1", "48" and "0". The first
// piece must match exactly, and the second must be digits after at most one plus sign. So "rustc
// 1.48" reads as 48, but a line feed after it makes the piece "48\n" and the answer kNone.
// 4294967295 is the largest 32-bit value; one more gives kNone instead of wrapping to 0. Invalid
// UTF-8 after a good version still voids it, so no version is final before the last byte.
INSTANTIATE_TEST_SUITE_P(
    Pieces, VersionTextTest,
    testing::Values(
        VersionCase{"exact_two_pieces", "rustc 1.48", stable(48)},
        VersionCase{"plus_sign", "rustc 1.+48.0", stable(48)},
        VersionCase{"largest_minor", "rustc 1.4294967295.0", stable(4294967295u)},
        VersionCase{"leading_zeros", "rustc 1.0048.0", stable(48)},
        VersionCase{"one_above_largest", "rustc 1.4294967296.0", kNone},
        VersionCase{"far_above_largest", "rustc 1.99999999999999999999.0", kNone},
        VersionCase{"lone_plus", "rustc 1.+.0", kNone},
        VersionCase{"two_plus_signs", "rustc 1.++48.0", kNone},
        VersionCase{"minus_sign", "rustc 1.-48.0", kNone},
        VersionCase{"empty_second_piece", "rustc 1..0", kNone},
        VersionCase{"trailing_dot_only", "rustc 1.", kNone},
        VersionCase{"minor_then_newline", "rustc 1.48\n", kNone},
        VersionCase{"minor_then_hyphen", "rustc 1.48-nightly", kNone},
        VersionCase{"minor_then_space", "rustc 1.48 .0", kNone},
        VersionCase{"space_before_minor", "rustc 1. 48.0", kNone},
        VersionCase{"letter_in_minor", "rustc 1.4a.0", kNone},
        VersionCase{"no_full_stop", "rustc 1", kNone},
        VersionCase{"major_two", "rustc 2.0.0", kNone},
        VersionCase{"major_ten", "rustc 10.1.0", kNone},
        VersionCase{"upper_case_name", "Rustc 1.48.0", kNone},
        VersionCase{"leading_space", " rustc 1.48.0", kNone},
        VersionCase{"space_before_dot", "rustc 1 .48.0", kNone},
        VersionCase{"letter_for_dot", "rustc 1x48.0", kNone},
        VersionCase{"other_program", "cargo 1.48.0", kNone},
        VersionCase{"invalid_byte_after_version", "rustc 1.48.0 (\xFF)\n", kNone},
        VersionCase{"invalid_byte_in_name", "rus\xC0\x80tc 1.48.0", kNone},
        VersionCase{"surrogate_in_details", "rustc 1.48.0 \xED\xA0\x80\n", kNone},
        VersionCase{"truncated_sequence_at_end", "rustc 1.48.0 \xE2\x82", kNone},
        VersionCase{"non_ascii_valid_details", "rustc 1.48.0 (\xC3\xA9t\xC3\xA9)\n", stable(48)}),
    [](const testing::TestParamInfo<VersionCase>& param_info) { return param_info.param.name; });

// Cases whose interest lies in where a chunk may end: inside a character,
// inside "nightly", in a long run of digits.
INSTANTIATE_TEST_SUITE_P(
    Cuts, VersionTextTest,
    testing::Values(
        VersionCase{"many_leading_zeros", "rustc 1." + std::string(40, '0') + "48.0", stable(48)},
        VersionCase{"largest_after_zeros", "rustc 1.+0004294967295", stable(4294967295u)},
        VersionCase{"overflow_after_zeros", "rustc 1.004294967296.0", kNone},
        VersionCase{"overflow_by_many_digits", "rustc 1." + std::string(30, '9'), kNone},
        VersionCase{"plus_at_end", "rustc 1.+", kNone},
        VersionCase{"name_cut_short", "rustc ", kNone},
        VersionCase{"name_too_long", "rustc 12.0", kNone},
        VersionCase{"partial_then_whole_nightly", "rustc 1.80.0 nightl-nightly", nightly(80)},
        VersionCase{"nightly_broken_by_a_dot", "rustc 1.80.0 night.ly", stable(80)},
        VersionCase{"nightly_at_the_very_end", "rustc 1.80.0 nightly", nightly(80)},
        VersionCase{"four_byte_character", "rustc 1.80.0 (\xF0\x9F\xA6\x80 nightly)\n",
                    nightly(80)},
        VersionCase{"four_byte_character_cut_short", "rustc 1.80.0 \xF0\x9F\xA6", kNone},
        VersionCase{"lead_then_ascii", "rustc 1.80.0 \xC3(\n", kNone},
        VersionCase{"three_byte_lead_then_ascii", "rustc 1.80.0 \xE2\x82(\n", kNone},
        VersionCase{"continuation_without_lead", "rustc 1.80.0 \x80\n", kNone},
        VersionCase{"overlong_three_bytes", "rustc 1.80.0 \xE0\x80\xAF", kNone},
        VersionCase{"above_largest_code_point", "rustc 1.80.0 \xF4\x90\x80\x80", kNone},
        VersionCase{"never_a_lead", "rustc 1.80.0 \xC1\xBF", kNone},
        VersionCase{"invalid_byte_in_minor", "rustc 1.8\xFF", kNone}),
    [](const testing::TestParamInfo<VersionCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace probe
