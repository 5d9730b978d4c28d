// Platform text: conversion to UTF-8 and the one-line display of any text in
// a diagnostic. The display table runs on every platform; the rows with text
// that is not Unicode differ, since only the platform's own strings can hold
// it (stray bytes on POSIX, unpaired surrogates on Windows).

#include "probe/native_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/std_text.h"

namespace probe {
namespace {

using probe_test::std_text;

struct DisplayCase {
  const char* name;
  NativeString text;
  std::string shown;
};

// GoogleTest finds this by argument-dependent lookup, and PrintToStringParamName turns its output
// into the test's name. So each name must be unique in its table and hold only letters, digits and
// underscores.
void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }

/// Valid text, the same on every platform.
NativeString text(std::string_view utf8) { return native_from_utf8(utf8); }

std::vector<DisplayCase> display_cases() {
  std::vector<DisplayCase> cases = {
      {"plain", text("/pkg/api_webgl/extensions"), "/pkg/api_webgl/extensions"},
      {"empty", text(""), ""},
      {"line_breaks_and_tab", text("a\tb\rc\nd"), "a\\tb\\rc\\nd"},
      {"c0_controls", text(std::string_view("a\x00\x01\x1b\x1f" "b", 6)), "a\\u{0}\\u{1}\\u{1b}\\u{1f}b"},
      {"delete", text("a\x7f" "b"), "a\\u{7f}b"},
      {"c1_controls", text("\xC2\x80\xC2\x85\xC2\x9F"), "\\u{80}\\u{85}\\u{9f}"},
      {"letters_are_text", text("caf\xC3\xA9 \xE6\x97\xA5"), "caf\xC3\xA9 \xE6\x97\xA5"},
      {"four_byte_is_text", text("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80"},
      // A diagnostic is not quoted: its quotes need no escape. A backslash
      // does, or the text of an escape would show as what it stands for.
      {"quotes_are_text", text("'\""), "'\""},
      {"backslash", text("a\\b"), "a\\\\b"},
      {"text_of_a_byte_escape", text("bad\\xffname"), "bad\\\\xffname"},
      {"text_of_a_unicode_escape", text("\\u{2028}"), "\\\\u{2028}"},
      {"text_of_a_surrogate_escape", text("x\\u{d800}y"), "x\\\\u{d800}y"},
      // Separators, format characters and marks, which would break the line,
      // reorder or hide the text a terminal shows, or make two names alike.
      {"no_break_space", text("a\xC2\xA0" "b"), "a\\u{a0}b"},
      {"line_separator", text("a\xE2\x80\xA8" "b"), "a\\u{2028}b"},
      {"paragraph_separator", text("\xE2\x80\xA9"), "\\u{2029}"},
      {"zero_width_space", text("a\xE2\x80\x8B" "b"), "a\\u{200b}b"},
      {"right_to_left_override", text("txt\xE2\x80\xAE" "exe"), "txt\\u{202e}exe"},
      {"byte_order_mark", text("\xEF\xBB\xBF" "a"), "\\u{feff}a"},
      {"combining_mark", text("e\xCC\x81"), "e\\u{301}"},
      {"unassigned", text("\xF3\xA0\x80\x80"), "\\u{e0000}"},
      {"private_use", text("\xEE\x80\x80"), "\\u{e000}"},
  };
#ifdef _WIN32
  const std::vector<DisplayCase> not_unicode = {
      {"lone_high", std::wstring{L'x', 0xD800, L'y'}, "x\\u{d800}y"},
      {"lone_low_after_pair", std::wstring{0xD83D, 0xDE00, 0xDFFF}, "\xF0\x9F\x98\x80\\u{dfff}"},
      // The pair after the lone high surrogate is U+10FC00, of private use.
      {"high_then_high_then_low", std::wstring{0xD800, 0xDBFF, 0xDC00}, "\\u{d800}\\u{10fc00}"},
      // A path's separators are backslashes, doubled as the manifest doubles them.
      {"path_separators", L"C:\\pkg\\api/x", "C:\\\\pkg\\\\api/x"},
  };
#else
  const std::vector<DisplayCase> not_unicode = {
      {"stray_byte", "bad\xFFname", "bad\\xffname"},
      {"lone_continuation", "\x80", "\\x80"},
      {"overlong_nul", "\xC0\x80", "\\xc0\\x80"},
      {"surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
      {"above_largest", "\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      // The valid sequence after a truncated one is still shown as text.
      {"truncated_then_text", "\xE2\x82\xC3\xA9", "\\xe2\\x82\xC3\xA9"},
      {"truncated_at_end", "ok\xF0\x9F\x98", "ok\\xf0\\x9f\\x98"},
      {"byte_below_0x10", "\xC2\x01", "\\xc2\\u{1}"},
  };
#endif
  cases.insert(cases.end(), not_unicode.begin(), not_unicode.end());
  return cases;
}

class DisplayTextTest : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayTextTest, ShowsOneLineOfUtf8) {
  const std::string shown = std_text(display_text(GetParam().text).view());
  EXPECT_EQ(shown, GetParam().shown);
  Text utf8;
  TextView error;
  EXPECT_TRUE(native_to_utf8(text(shown), &utf8, &error));
}

INSTANTIATE_TEST_SUITE_P(Table, DisplayTextTest, testing::ValuesIn(display_cases()),
                         testing::PrintToStringParamName());

// No two texts show the same: an escape's text never looks like the escape,
// whatever the platform's text that is not Unicode holds.
TEST(DisplayTextTest, DifferentTextsShowDifferently) {
  const std::vector<DisplayCase> cases = display_cases();
  for (size_t i = 0; i < cases.size(); ++i) {
    for (size_t j = i + 1; j < cases.size(); ++j) {
      if (cases[i].text.view() == cases[j].text.view()) continue;
      EXPECT_NE(std_text(display_text(cases[i].text).view()), std_text(display_text(cases[j].text).view()))
          << cases[i].name << " and " << cases[j].name;
    }
  }
}

struct ToUtf8Case {
  const char* name;
  NativeString native;
  bool unicode;
  std::string utf8;  ///< When `unicode`.
};

void PrintTo(const ToUtf8Case& c, std::ostream* os) { *os << c.name; }

std::vector<ToUtf8Case> to_utf8_cases() {
#ifdef _WIN32
  // The rows sit on the edges: U+D7FF and U+E000 enclose the surrogates, and the smallest and
  // largest pairs give U+10000 and U+10FFFF. "two_highs" fails as a whole although its last two
  // units form a pair.
  return {
      {"empty", L"", true, ""},
      {"ascii_with_separators", L"C:\\pkg\\api/x", true, "C:\\pkg\\api/x"},
      {"two_byte", L"\u00E9", true, "\xC3\xA9"},
      {"three_byte_below_surrogates", L"\uD7FF", true, "\xED\x9F\xBF"},
      {"three_byte_above_surrogates", L"\uE000\uFFFF", true, "\xEE\x80\x80\xEF\xBF\xBF"},
      {"smallest_pair", std::wstring{0xD800, 0xDC00}, true, "\xF0\x90\x80\x80"},
      {"emoji_pair", std::wstring{L'a', 0xD83D, 0xDE00, L'b'}, true, "a\xF0\x9F\x98\x80" "b"},
      {"largest_pair", std::wstring{0xDBFF, 0xDFFF}, true, "\xF4\x8F\xBF\xBF"},
      {"lone_high_at_end", std::wstring{L'a', 0xD800}, false, ""},
      {"lone_high_before_text", std::wstring{0xDBFF, L'a'}, false, ""},
      {"lone_low", std::wstring{L'a', 0xDC00, L'b'}, false, ""},
      {"reversed_pair", std::wstring{0xDC00, 0xD800}, false, ""},
      {"two_highs", std::wstring{0xD800, 0xD800, 0xDC00}, false, ""},
  };
#else
  return {
      {"empty", "", true, ""},
      {"ascii", "/pkg/api/x", true, "/pkg/api/x"},
      {"multibyte", "\xC3\xA9\xF0\x9F\x98\x80", true, "\xC3\xA9\xF0\x9F\x98\x80"},
      {"stray_byte", "a\xFF", false, ""},
      {"overlong", "\xC0\x80", false, ""},
      {"truncated", "\xE2\x82", false, ""},
  };
#endif
}

class NativeToUtf8Test : public testing::TestWithParam<ToUtf8Case> {};

TEST_P(NativeToUtf8Test, ConvertsOnlyUnicodeText) {
  Text utf8 = "left over";
  TextView error;
  EXPECT_EQ(native_to_utf8(GetParam().native, &utf8, &error), GetParam().unicode);
  if (GetParam().unicode) {
    EXPECT_EQ(std_text(utf8.view()), GetParam().utf8);
    // The way back gives the same units.
    EXPECT_EQ(std_text(native_from_utf8(utf8.view()).view()), std_text(GetParam().native.view()));
  } else {
    EXPECT_EQ(std_text(error), "not valid Unicode text");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, NativeToUtf8Test, testing::ValuesIn(to_utf8_cases()),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace probe
