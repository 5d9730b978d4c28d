// Windows paths: joining a relative part, and the extended-length form the
// file calls hand to the system.

#include <gtest/gtest.h>

#include <string>

#include "probe/fs.h"
#include "probe/long_path_win32.h"

namespace probe {
namespace {

TEST(AppendPathTest, InsertsABackslashAndKeepsThePartsSeparators) {
  std::wstring path = L"C:\\pkg";
  append_path(L"api_webgl/extensions", &path);
  EXPECT_EQ(path, L"C:\\pkg\\api_webgl/extensions");
}

struct LongPathCase {
  const char* name;
  std::wstring path;
  std::wstring extended;  ///< Empty: the path is handed over unchanged.
};

void PrintTo(const LongPathCase& c, std::ostream* os) { *os << c.name; }

class ExtendedLengthPathTest : public testing::TestWithParam<LongPathCase> {};

TEST_P(ExtendedLengthPathTest, TakesTheFormWhereItSaysTheSame) {
  const std::wstring expected =
      GetParam().extended.empty() ? GetParam().path : GetParam().extended;
  EXPECT_EQ(extended_length_path(GetParam().path), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExtendedLengthPathTest,
    testing::Values(
        // The registry root as pellam-gen forms it, and an entry below it.
        LongPathCase{"drive_mixed_separators", L"C:\\pkg\\api_webgl/extensions\\EXT_a",
                     L"\\\\?\\C:\\pkg\\api_webgl\\extensions\\EXT_a"},
        LongPathCase{"drive_forward_slashes", L"d:/a/b", L"\\\\?\\d:\\a\\b"},
        LongPathCase{"drive_root", L"C:\\", L"\\\\?\\C:\\"},
        LongPathCase{"separator_runs", L"C:\\a\\\\b//\\c\\", L"\\\\?\\C:\\a\\b\\c\\"},
        LongPathCase{"dots_inside_names", L"C:\\a.b\\..c\\d..", L"\\\\?\\C:\\a.b\\..c\\d.."},
        LongPathCase{"network", L"\\\\server\\share\\dir", L"\\\\?\\UNC\\server\\share\\dir"},
        LongPathCase{"network_forward_slashes", L"//server/share/dir",
                     L"\\\\?\\UNC\\server\\share\\dir"},
        // Unchanged: only the ordinary reading can resolve these.
        LongPathCase{"relative", L"out\\dir", L""},
        LongPathCase{"empty", L"", L""},
        LongPathCase{"current_drive_root", L"\\pkg\\out", L""},
        LongPathCase{"drive_relative", L"C:pkg", L""},
        LongPathCase{"dot_part", L"C:\\a\\.\\b", L""},
        LongPathCase{"dot_dot_part", L"C:\\a\\..\\b", L""},
        LongPathCase{"dot_dot_at_end", L"C:\\a/..", L""},
        LongPathCase{"network_dot_dot", L"\\\\server\\share\\..\\x", L""},
        // Already in a form that skips the ordinary reading.
        LongPathCase{"extended", L"\\\\?\\C:\\a/b", L""},
        LongPathCase{"extended_network", L"\\\\?\\UNC\\server\\share", L""},
        LongPathCase{"device", L"\\\\.\\pipe\\name", L""},
        LongPathCase{"device_forward_slashes", L"//./COM1", L""}),
    [](const testing::TestParamInfo<LongPathCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace probe
