#include "programs/pellam/quoted_literal.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/std_text.h"

namespace pellam {
namespace {

struct LiteralCase {
  // Also becomes the end of the test's name, so it may hold only letters, digits and underscores
  // and must be unique within its suite.
  const char* name;
  std::string text;
  std::string quoted;
};

// Prints the name rather than the text, which may hold control or invisible characters.
void PrintTo(const LiteralCase& c, std::ostream* os) { *os << c.name; }

class QuoteLiteralTest : public testing::TestWithParam<LiteralCase> {};

TEST_P(QuoteLiteralTest, Escapes) {
  EXPECT_EQ(probe_test::std_text(quote_literal(GetParam().text).view()), GetParam().quoted);
}

TEST(AppendQuotedLiteralTest, KeepsWhatIsThere) {
  probe::Text out = "&*include_bytes!(";
  append_quoted_literal("/a b/\u00E9'", &out);
  EXPECT_EQ(probe_test::std_text(out.view()), "&*include_bytes!(\"/a b/\u00E9\\'\"");
}

// The nul case gives its length, 3, because a string built from a bare pointer would end at the
// zero byte and test only "a".
INSTANTIATE_TEST_SUITE_P(
    Ascii, QuoteLiteralTest,
    testing::Values(
        LiteralCase{"empty", "", R"("")"},
        LiteralCase{"plain_path", "/src/api_webgl/extensions/EXT_a-b_1.2/extension.xml",
                    R"("/src/api_webgl/extensions/EXT_a-b_1.2/extension.xml")"},
        LiteralCase{"space_is_itself", "a b", R"("a b")"},
        LiteralCase{"tab_cr_lf", "a\tb\rc\nd", R"("a\tb\rc\nd")"},
        LiteralCase{"backslash_and_quotes", "C:\\x\"y'z", R"("C:\\x\"y\'z")"},
        LiteralCase{"nul", std::string("a\0b", 3), R"("a\u{0}b")"},
        LiteralCase{"other_c0_controls", "\x01\x0B\x0C\x1B\x1F", R"("\u{1}\u{b}\u{c}\u{1b}\u{1f}")"},
        LiteralCase{"delete", "\x7F", R"("\u{7f}")"}),
    [](const testing::TestParamInfo<LiteralCase>& param_info) { return param_info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    NonAscii, QuoteLiteralTest,
    testing::Values(
        LiteralCase{"two_byte_letter", "caf\u00E9", "\"caf\u00E9\""},
        LiteralCase{"three_byte_letter", "\u4E2D", "\"\u4E2D\""},
        LiteralCase{"four_byte_symbol", "\U0001F600", "\"\U0001F600\""},
        LiteralCase{"spacing_mark_not_extending", "\u0903", "\"\u0903\""},
        LiteralCase{"c1_control", "\u0085", R"("\u{85}")"},
        LiteralCase{"no_break_space", "\u00A0", R"("\u{a0}")"},
        LiteralCase{"ideographic_space", "\u3000", R"("\u{3000}")"},
        LiteralCase{"soft_hyphen", "\u00AD", R"("\u{ad}")"},
        LiteralCase{"zero_width_space", "\u200B", R"("\u{200b}")"},
        LiteralCase{"byte_order_mark", "\uFEFF", R"("\u{feff}")"},
        LiteralCase{"tag_character", "\U000E0041", R"("\u{e0041}")"},
        LiteralCase{"line_separator", "\u2028", R"("\u{2028}")"},
        LiteralCase{"paragraph_separator", "\u2029", R"("\u{2029}")"},
        LiteralCase{"private_use", "\uE000", R"("\u{e000}")"},
        LiteralCase{"private_use_plane_16", "\U0010FFFD", R"("\u{10fffd}")"},
        LiteralCase{"unassigned", "\u0378", R"("\u{378}")"},
        LiteralCase{"noncharacter", "\uFFFF", R"("\u{ffff}")"},
        LiteralCase{"last_code_point", "\U0010FFFF", R"("\u{10ffff}")"},
        LiteralCase{"combining_acute", "e\u0301", R"("e\u{301}")"},
        LiteralCase{"enclosing_mark", "\u20DD", R"("\u{20dd}")"},
        LiteralCase{"extending_spacing_mark", "\u09BE", R"("\u{9be}")"},
        LiteralCase{"zero_width_non_joiner", "\u200C", R"("\u{200c}")"},
        LiteralCase{"variation_selector", "\uFE0F", R"("\u{fe0f}")"},
        LiteralCase{"mixed", "x'\u00E9\u0301\t\u00A0 \\\U0001F600\u200B\"",
                    "\"x\\'\u00E9\\u{301}\\t\\u{a0} \\\\\U0001F600\\u{200b}\\\"\""}),
    [](const testing::TestParamInfo<LiteralCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace pellam
