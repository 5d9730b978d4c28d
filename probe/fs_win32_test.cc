// Windows text conversions: UTF-16 names and values to UTF-8 and back, and
// how a diagnostic shows a path that is not Unicode text.

#include <gtest/gtest.h>

#include <string>

#include "probe/fs.h"

namespace probe {
namespace {

struct ToUtf8Case {
  const char* name;
  std::wstring native;
  bool unicode;
  std::string utf8;  ///< When `unicode`.
};

void PrintTo(const ToUtf8Case& c, std::ostream* os) { *os << c.name; }

class NativeToUtf8Test : public testing::TestWithParam<ToUtf8Case> {};

TEST_P(NativeToUtf8Test, ConvertsOnlyUnicodeText) {
  std::string utf8 = "left over";
  EXPECT_EQ(native_to_utf8(GetParam().native, &utf8), GetParam().unicode);
  if (GetParam().unicode) {
    EXPECT_EQ(utf8, GetParam().utf8);
    // The way back gives the same units.
    EXPECT_EQ(native_from_utf8(utf8), GetParam().native);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, NativeToUtf8Test,
    testing::Values(
        ToUtf8Case{"empty", L"", true, ""},
        ToUtf8Case{"ascii_with_separators", L"C:\\pkg\\api/x", true, "C:\\pkg\\api/x"},
        ToUtf8Case{"two_byte", L"\u00E9", true, "\xC3\xA9"},
        ToUtf8Case{"three_byte_below_surrogates", L"\uD7FF", true, "\xED\x9F\xBF"},
        ToUtf8Case{"three_byte_above_surrogates", L"\uE000\uFFFF", true, "\xEE\x80\x80\xEF\xBF\xBF"},
        ToUtf8Case{"smallest_pair", std::wstring{0xD800, 0xDC00}, true, "\xF0\x90\x80\x80"},
        ToUtf8Case{"emoji_pair", std::wstring{L'a', 0xD83D, 0xDE00, L'b'}, true, "a\xF0\x9F\x98\x80" "b"},
        ToUtf8Case{"largest_pair", std::wstring{0xDBFF, 0xDFFF}, true, "\xF4\x8F\xBF\xBF"},
        ToUtf8Case{"lone_high_at_end", std::wstring{L'a', 0xD800}, false, ""},
        ToUtf8Case{"lone_high_before_text", std::wstring{0xDBFF, L'a'}, false, ""},
        ToUtf8Case{"lone_low", std::wstring{L'a', 0xDC00, L'b'}, false, ""},
        ToUtf8Case{"reversed_pair", std::wstring{0xDC00, 0xD800}, false, ""},
        ToUtf8Case{"two_highs", std::wstring{0xD800, 0xD800, 0xDC00}, false, ""}),
    [](const testing::TestParamInfo<ToUtf8Case>& param_info) { return param_info.param.name; });

struct DisplayCase {
  const char* name;
  std::wstring path;
  std::string shown;
};

void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }

class DisplayPathTest : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayPathTest, ShowsOneLineOfText) {
  EXPECT_EQ(display_path(GetParam().path), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DisplayPathTest,
    testing::Values(
        DisplayCase{"plain", L"C:\\pkg\\api_webgl/extensions", "C:\\pkg\\api_webgl/extensions"},
        DisplayCase{"line_breaks_and_tab", L"a\tb\rc\nd", "a\\tb\\rc\\nd"},
        DisplayCase{"controls", std::wstring{L'a', 0x01, 0x7F, 0x85, L'b'}, "a\\u{1}\\u{7f}\\u{85}b"},
        DisplayCase{"no_break_space_is_text", L"a\u00A0b", "a\xC2\xA0" "b"},
        DisplayCase{"pair_is_text", std::wstring{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        DisplayCase{"lone_high", std::wstring{L'x', 0xD800, L'y'}, "x\\u{d800}y"},
        DisplayCase{"lone_low_after_pair", std::wstring{0xD83D, 0xDE00, 0xDFFF}, "\xF0\x9F\x98\x80\\u{dfff}"},
        DisplayCase{"high_then_high_then_low", std::wstring{0xD800, 0xDBFF, 0xDC00},
                    "\\u{d800}\xF4\x8F\xB0\x80"}),
    [](const testing::TestParamInfo<DisplayCase>& param_info) { return param_info.param.name; });

TEST(AppendPathTest, InsertsABackslashAndKeepsThePartsSeparators) {
  std::wstring path = L"C:\\pkg";
  append_path(&path, L"api_webgl/extensions");
  EXPECT_EQ(path, L"C:\\pkg\\api_webgl/extensions");
}

}  // namespace
}  // namespace probe
