// The escape table against ICU, code point by code point: the quoted literal
// and the diagnostic's display of every single code point must be what ICU's
// Grapheme_Extend property and general categories call for.

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unicode/uversion.h>

#include <charconv>
#include <cstdint>
#include <string>

#include "programs/pellam/quoted_literal.h"
#include "probe/native_text.h"
#include "probe/unicode_escape.h"
#include "tests/pellam/icu_escape_reference.h"
#include "tests/std_text.h"

namespace pellam {
namespace {

/// The UTF-8 form of `c`, by ICU rather than by the code under test.
std::string utf8_of(char32_t c) {
  std::uint8_t bytes[U8_MAX_LENGTH];
  std::int32_t length = 0;
  // The macro compares its argument unsigned: hand it unsigned.
  U8_APPEND_UNSAFE(bytes, length, static_cast<std::uint32_t>(c));
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

std::string hex(char32_t c) {
  char text[16];
  const auto written = std::to_chars(text, text + sizeof text, static_cast<std::uint32_t>(c), 16);
  return std::string(text, written.ptr);
}

/// `c` alone as a diagnostic shows it, as the escape table prescribes it.
std::string expected_display(char32_t c) {
  switch (c) {
    case U'\t': return R"(\t)";
    case U'\r': return R"(\r)";
    case U'\n': return R"(\n)";
    case U'\\': return R"(\\)";
    default: break;
  }
  if (icu_escapes(c)) return "\\u{" + hex(c) + "}";
  return utf8_of(c);
}

/// The quoted literal of `c` alone: its display, but the quotes escaped and
/// around it.
std::string expected_literal(char32_t c) {
  if (c == U'"' || c == U'\'') return std::string("\"\\") + static_cast<char>(c) + "\"";
  return "\"" + expected_display(c) + "\"";
}

class EscapeTableTest : public testing::Test {
 protected:
  void SetUp() override {
    UVersionInfo version;
    u_getUnicodeVersion(version);
    char text[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(version, text);
    // ICU names the version "15.0", the database "15.0.0".
    const std::string table = probe_test::std_text(probe::unicode_tables_version());
    if (table.rfind(std::string(text) + ".", 0) != 0 && table != text) {
      GTEST_SKIP() << "ICU has Unicode " << text << ", the table Unicode " << table
                   << "; only equal versions compare";
    }
  }
};

TEST_F(EscapeTableTest, EveryCodePointMatchesIcu) {
  int mismatches = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates cannot occur in UTF-8 text; the table still holds them as Cs.
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (probe::needs_unicode_escape(c) != icu_escapes(c) && ++mismatches <= 10) {
        ADD_FAILURE() << "U+" << hex(c) << ": surrogate";
      }
      continue;
    }
    const std::string got = probe_test::std_text(quote_literal(utf8_of(c)).view());
    const std::string want = expected_literal(c);
    if (got != want && ++mismatches <= 10) {
      ADD_FAILURE() << "U+" << hex(c) << ": got " << got << ", want " << want;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(EscapeTableTest, EveryCodePointIsDisplayedAsIcuCallsFor) {
  int mismatches = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // not text in UTF-8
    const std::string got =
        probe_test::std_text(probe::display_text(probe::native_from_utf8(utf8_of(c))).view());
    const std::string want = expected_display(c);
    if (got != want && ++mismatches <= 10) {
      ADD_FAILURE() << "U+" << hex(c) << ": got " << got << ", want " << want;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace pellam
