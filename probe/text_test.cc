// The library's text buffer and view: what each operation leaves, for bytes
// and for UTF-16 units alike, growth across many appends, parts of a text
// appended to or assigned to itself, and the reservation that answers
// instead of ending the program.

#include "probe/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/std_text.h"

namespace probe {
namespace {

using probe_test::std_text;

/// The text's units and its terminator agree with `expected`.
template <typename Char>
void expect_text(const BasicText<Char>& text, const std::basic_string<Char>& expected) {
  EXPECT_EQ(std_text(text.view()), expected);
  EXPECT_EQ(text.size(), expected.size());
  EXPECT_EQ(text.c_str()[text.size()], Char());
  EXPECT_EQ(std::basic_string<Char>(text.c_str()), expected.substr(0, expected.find(Char())));
}

/// `ascii` in the units `Char`.
template <typename Char>
std::basic_string<Char> units(std::string_view ascii) {
  return std::basic_string<Char>(ascii.begin(), ascii.end());
}

template <typename Char>
void check_operations() {
  using Text = BasicText<Char>;
  const auto u = [](std::string_view ascii) { return units<Char>(ascii); };
  const std::basic_string<Char> abc = u("abc");

  Text text;
  expect_text(text, u(""));
  EXPECT_TRUE(text.empty());
  text.append(abc);
  expect_text(text, u("abc"));
  text.push_back('d');
  text.append(2, 'e');
  expect_text(text, u("abcdee"));
  text.pop_back();
  expect_text(text, u("abcde"));
  text.resize(7);
  expect_text(text, u("abcde") + std::basic_string<Char>(2, Char()));
  text.resize(2);
  expect_text(text, u("ab"));
  text.assign(abc);
  expect_text(text, u("abc"));
  EXPECT_EQ(text.back(), 'c');
  text[0] = 'x';
  expect_text(text, u("xbc"));
  text.clear();
  expect_text(text, u(""));

  const Text copied(abc);
  Text copy = copied;
  expect_text(copy, u("abc"));
  Text moved(static_cast<Text&&>(copy));
  expect_text(moved, u("abc"));
  // Assigned again after the move, and moved back.
  copy = moved;
  expect_text(copy, u("abc"));
  moved = static_cast<Text&&>(copy);
  expect_text(moved, u("abc"));
}

template <typename Char>
void check_growth() {
  using Text = BasicText<Char>;
  const auto u = [](std::string_view ascii) { return units<Char>(ascii); };
  Text text;
  std::basic_string<Char> expected;
  for (int i = 0; i < 5000; ++i) {
    const Char c = static_cast<Char>('a' + i % 26);
    text.push_back(c);
    expected.push_back(c);
  }
  expect_text(text, expected);

  // Appending itself grows the buffer the appended view points into.
  Text doubled(u("0123456789"));
  for (int i = 0; i < 6; ++i) doubled.append(doubled.view());
  std::basic_string<Char> twice = u("0123456789");
  for (int i = 0; i < 6; ++i) twice += twice;
  expect_text(doubled, twice);

  // A part of itself, from the middle and from the front.
  Text part(u("0123456789"));
  part.assign(part.view().substr(3, 4));
  expect_text(part, u("3456"));
  part.append(part.view().substr(1));
  expect_text(part, u("3456456"));
}

template <typename Char>
void check_reservation() {
  using Text = BasicText<Char>;
  Text text(units<Char>("kept"));
  EXPECT_TRUE(text.try_reserve(100));
  const Char* const before = text.c_str();
  for (int i = 0; i < 96; ++i) text.push_back('x');
  EXPECT_EQ(text.c_str(), before) << "appends within the reservation moved the text";
  // The most a size in bytes can count, which no address space holds, 32-bit
  // ones included (AddressSanitizer ends the program there instead of
  // answering), and more than a size can count.
#ifndef __SANITIZE_ADDRESS__
  EXPECT_FALSE(text.try_reserve(static_cast<size_t>(-1) / sizeof(Char) - 2));
#endif
  EXPECT_FALSE(text.try_reserve(static_cast<size_t>(-1)));
  expect_text(text, units<Char>("kept") + std::basic_string<Char>(96, 'x'));
}

// Each for bytes and for UTF-16 units (wchar_t).
TEST(TextTest, OperationsLeaveWhatTheStandardStringWould) {
  check_operations<char>();
  check_operations<wchar_t>();
}

TEST(TextTest, GrowsOverManyAppendsAndTakesPartsOfItself) {
  check_growth<char>();
  check_growth<wchar_t>();
}

TEST(TextTest, ReservingAnswersInsteadOfEndingTheProgram) {
  check_reservation<char>();
  check_reservation<wchar_t>();
}

struct FindCase {
  const char* name;
  std::string_view text;
  std::string_view part;
  size_t find;           ///< find(part)
  size_t first_of;       ///< find_first_of(part)
  size_t last_of;        ///< find_last_of(part)
  bool starts_with;
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

class TextViewTest : public testing::TestWithParam<FindCase> {};

constexpr size_t kNone = TextView::npos;

TEST_P(TextViewTest, FindsAsTheStandardViewDoes) {
  const FindCase& c = GetParam();
  const TextView text = c.text;
  EXPECT_EQ(text.find(c.part), c.find);
  EXPECT_EQ(text.find_first_of(c.part), c.first_of);
  EXPECT_EQ(text.find_last_of(c.part), c.last_of);
  EXPECT_EQ(text.starts_with(c.part), c.starts_with);
  // The standard view agrees on every row.
  EXPECT_EQ(c.text.find(c.part), c.find);
  EXPECT_EQ(c.text.find_first_of(c.part), c.first_of);
  EXPECT_EQ(c.text.find_last_of(c.part), c.last_of);
  if (!c.part.empty()) {
    EXPECT_EQ(text.find(c.part[0]), c.text.find(c.part[0]));
    EXPECT_EQ(text.find(c.part[0], 1), c.text.find(c.part[0], 1));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextViewTest,
    testing::Values(FindCase{"empty_in_empty", "", "", 0, kNone, kNone, true},
                    FindCase{"empty_part", "abc", "", 0, kNone, kNone, true},
                    FindCase{"at_front", "abcabc", "ab", 0, 0, 4, true},
                    FindCase{"in_middle", "xxabyy", "ab", 2, 2, 3, false},
                    FindCase{"at_end", "xyab", "ab", 2, 2, 3, false},
                    FindCase{"longer_than_text", "ab", "abc", kNone, 0, 1, false},
                    FindCase{"absent", "hello", "zq", kNone, kNone, kNone, false},
                    FindCase{"overlapping_start", "aaab", "aab", 1, 0, 3, false},
                    FindCase{"nul_inside", std::string_view("a\0b", 3), std::string_view("\0", 1),
                             1, 1, 1, false}),
    testing::PrintToStringParamName());

TEST(TextViewTest, ComparesCutsAndCopiesUnits) {
  constexpr TextView kLiteral = "rustc 1";
  static_assert(kLiteral.size() == 7, "a literal's length is known when compiling");
  TextView rest = "api_webgl/extensions";
  EXPECT_EQ(rest, TextView("api_webgl/extensions"));
  EXPECT_NE(rest, TextView("api_webgl/extension"));
  EXPECT_NE(rest, TextView("api_webgl/extensionz"));
  EXPECT_EQ(rest.substr(4, 5), TextView("webgl"));
  EXPECT_EQ(rest.substr(10), TextView("extensions"));
  EXPECT_EQ(rest.substr(20), TextView(""));
  rest.remove_prefix(10);
  EXPECT_EQ(rest.front(), 'e');
  EXPECT_EQ(rest.back(), 's');
  char out[4] = {};
  EXPECT_EQ(rest.copy(out, 3, 2), 3u);
  EXPECT_EQ(std::string(out, 3), "ten");
  EXPECT_EQ(rest.copy(out, 4, 8), 2u);
  // Any text with data() and size() is viewed, the standard ones included.
  const std::string standard = "same";
  EXPECT_EQ(TextView(standard), TextView("same"));
  EXPECT_EQ(TextView(Text("same")), TextView(std::string_view("same")));
}

TEST(TextTest, DecimalNumbers) {
  Text text;
  append_decimal(0, &text);
  text.push_back(' ');
  append_decimal(4294967295u, &text);
  text.push_back(' ');
  append_decimal(18446744073709551615ull, &text);
  EXPECT_EQ(std_text(text.view()), "0 4294967295 18446744073709551615");
}

}  // namespace
}  // namespace probe
