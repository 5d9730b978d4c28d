#include "probe/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/std_text.h"

namespace probe {
namespace {

struct Utf8Case {
  const char* name;
  // Owns its bytes with an explicit length, so a case can hold a NUL: "a\0b" is built with length
  // 3.
  std::string bytes;
  bool valid;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw, possibly malformed bytes.
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class Utf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, Classifies) {
  EXPECT_EQ(is_valid_utf8(GetParam().bytes), GetParam().valid);
}

// The decoder takes well-formed text apart into the code points that encode
// back to the same bytes, and stops, taking nothing, where it is malformed.
TEST_P(Utf8Test, DecodesWhatIsValid) {
  TextView rest = GetParam().bytes;
  Text encoded;
  char32_t c;
  while (take_utf8_code_point(&rest, &c)) append_utf8(c, &encoded);
  EXPECT_EQ(rest.empty(), GetParam().valid);
  EXPECT_EQ(probe_test::std_text(encoded.view()) + probe_test::std_text(rest), GetParam().bytes);
}

// Cut anywhere, into up to three chunks (empty ones included), the text
// gets the same answer as whole; a sequence cut short at the end is not
// well-formed.
TEST_P(Utf8Test, ValidatorAgreesForEveryCut) {
  const std::string_view bytes = GetParam().bytes;
  for (size_t first = 0; first <= bytes.size(); ++first) {
    // Starting at `first` allows an empty middle chunk. A three-byte text gets 10 cuts; first 1
    // with second 2 feeds it byte by byte, so the pending bytes grow across two chunks.
    for (size_t second = first; second <= bytes.size(); ++second) {
      Utf8Validator validator;
      validator.feed(bytes.substr(0, first));
      validator.feed(bytes.substr(first, second - first));
      validator.feed(bytes.substr(second));
      ASSERT_EQ(validator.valid(), GetParam().valid) << "cut at " << first << " and " << second;
      // Failed means no continuation can help, so never for valid text.
      if (GetParam().valid) {
        ASSERT_FALSE(validator.failed());
      }
    }
  }
}

TEST(Utf8ValidatorTest, FailsForGoodOnlyWhenNoContinuationCanHelp) {
  Utf8Validator validator;
  validator.feed("ok\xE2\x82");
  EXPECT_FALSE(validator.failed()) << "the next chunk may complete the sequence";
  EXPECT_FALSE(validator.valid()) << "the text so far ends inside a sequence";
  validator.feed("\xAC");
  EXPECT_TRUE(validator.valid());
  // "(" is 0x28, below the continuation range, so the sequence is malformed rather than cut short.
  validator.feed("\xE2(");
  EXPECT_TRUE(validator.failed());
  // These bytes would complete a lone E2 to the euro sign, so they show that no part of the failed
  // sequence is kept.
  validator.feed("\x82\xAC");
  EXPECT_FALSE(validator.valid()) << "a failure is final";
}

// Accepted and refused cases sit on both sides of each limit: E0 A0 80 passes and E0 9F BF does
// not. The last argument makes the case names part of the test names, so they must stay unique and
// hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8Test,
    testing::Values(
        Utf8Case{"empty", "", true},
        Utf8Case{"ascii_with_nul", std::string("a\0b", 3), true},
        Utf8Case{"two_byte_smallest", "\xC2\x80", true},
        Utf8Case{"three_byte_euro", "\xE2\x82\xAC", true},
        Utf8Case{"three_byte_smallest", "\xE0\xA0\x80", true},
        Utf8Case{"last_before_surrogates", "\xED\x9F\xBF", true},
        Utf8Case{"first_after_surrogates", "\xEE\x80\x80", true},
        Utf8Case{"four_byte_smallest", "\xF0\x90\x80\x80", true},
        Utf8Case{"largest_code_point", "\xF4\x8F\xBF\xBF", true},
        Utf8Case{"overlong_two_byte_nul", "\xC0\x80", false},
        Utf8Case{"overlong_two_byte_c1", "\xC1\xBF", false},
        Utf8Case{"overlong_three_byte", "\xE0\x9F\xBF", false},
        Utf8Case{"overlong_four_byte", "\xF0\x8F\xBF\xBF", false},
        Utf8Case{"high_surrogate", "\xED\xA0\x80", false},
        Utf8Case{"low_surrogate", "\xED\xBF\xBF", false},
        Utf8Case{"above_largest", "\xF4\x90\x80\x80", false},
        Utf8Case{"lead_f5", "\xF5\x80\x80\x80", false},
        Utf8Case{"byte_ff", "a\xFF", false},
        Utf8Case{"lone_continuation", "\x80", false},
        Utf8Case{"truncated_at_end", "ok\xF0\x9F\x98", false},
        Utf8Case{"truncated_before_ascii", "\xE2\x82z", false},
        Utf8Case{"bad_continuation", "\xE2\x28\xA1", false}),
    [](const testing::TestParamInfo<Utf8Case>& param_info) { return param_info.param.name; });

TEST(Utf8DecodeTest, GivesTheCodePointOfEachLength) {
  const struct {
    std::string_view bytes;
    char32_t code_point;
  } cases[] = {{"A", U'A'},
               {"\xC2\x80", 0x80},
               {"\xDF\xBF", 0x7FF},
               {"\xE0\xA0\x80", 0x800},
               {"\xE2\x82\xAC", 0x20AC},
               {"\xEF\xBF\xBF", 0xFFFF},
               {"\xF0\x90\x80\x80", 0x10000},
               {"\xF4\x8F\xBF\xBF", 0x10FFFF}};
  for (const auto& c : cases) {
    TextView rest = c.bytes;
    char32_t decoded = 0;
    ASSERT_TRUE(take_utf8_code_point(&rest, &decoded)) << c.bytes;
    EXPECT_EQ(decoded, c.code_point) << c.bytes;
    EXPECT_TRUE(rest.empty()) << c.bytes;
  }
  TextView empty;
  char32_t untouched = U'x';
  EXPECT_FALSE(take_utf8_code_point(&empty, &untouched));
  EXPECT_EQ(untouched, U'x');
}

}  // namespace
}  // namespace probe
