// Windows paths: joining a relative part, and the extended-length form the
// file calls hand to the system.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "probe/fs.h"
#include "probe/long_path_win32.h"

namespace probe {
namespace {

TEST(AppendPathTest, InsertsABackslashAndKeepsThePartsSeparators) {
  NativeString path = L"C:\\pkg";
  append_path(L"api_webgl/extensions", &path);
  EXPECT_EQ(std::wstring(path.c_str(), path.size()), L"C:\\pkg\\api_webgl/extensions");
}

struct LongPathCase {
  const char* name;
  std::wstring path;
  /// Empty: the path is handed over unchanged. "{cwd}" stands for the
  /// working directory, "{drive}" for its drive ("C:").
  std::wstring extended;
};

void PrintTo(const LongPathCase& c, std::ostream* os) { *os << c.name; }

class ExtendedLengthPathTest : public testing::TestWithParam<LongPathCase> {};

TEST_P(ExtendedLengthPathTest, KeepsTheMeaningOfTheOrdinaryForm) {
  std::wstring expected = GetParam().extended.empty() ? GetParam().path : GetParam().extended;
  const std::wstring cwd = std::filesystem::current_path().wstring();
  for (const auto& [token, text] : {std::pair<std::wstring, std::wstring>{L"{cwd}", cwd},
                                    std::pair<std::wstring, std::wstring>{L"{drive}", cwd.substr(0, 2)}}) {
    if (const size_t at = expected.find(token); at != std::wstring::npos) {
      expected.replace(at, token.size(), text);
    }
  }
  const NativeString extended = extended_length_path(GetParam().path);
  EXPECT_EQ(std::wstring(extended.c_str(), extended.size()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExtendedLengthPathTest,
    testing::Values(
        // The registry root as pellam-gen forms it, and an entry below it.
        LongPathCase{"drive_mixed_separators", L"C:\\pkg\\api_webgl/extensions\\EXT_a",
                     L"\\\\?\\C:\\pkg\\api_webgl\\extensions\\EXT_a"},
        LongPathCase{"drive_forward_slashes", L"D:/a/b", L"\\\\?\\D:\\a\\b"},
        LongPathCase{"drive_root", L"C:\\", L"\\\\?\\C:\\"},
        LongPathCase{"separator_runs", L"C:\\a\\\\b//\\c\\", L"\\\\?\\C:\\a\\b\\c\\"},
        LongPathCase{"dots_inside_names", L"C:\\a.b\\..c\\d.e", L"\\\\?\\C:\\a.b\\..c\\d.e"},
        LongPathCase{"network", L"\\\\server\\share\\dir", L"\\\\?\\UNC\\server\\share\\dir"},
        LongPathCase{"network_forward_slashes", L"//server/share/dir",
                     L"\\\\?\\UNC\\server\\share\\dir"},
        // What the extended form would take literally, read as the ordinary
        // form reads it: only the length limit goes.
        LongPathCase{"trailing_dot", L"C:\\x\\out.", L"\\\\?\\C:\\x\\out"},
        LongPathCase{"trailing_dots", L"C:\\x\\d..", L"\\\\?\\C:\\x\\d"},
        LongPathCase{"trailing_space", L"C:\\x\\out ", L"\\\\?\\C:\\x\\out"},
        LongPathCase{"dot_part", L"C:\\a\\.\\b", L"\\\\?\\C:\\a\\b"},
        LongPathCase{"dot_dot_part", L"C:\\a\\..\\b", L"\\\\?\\C:\\b"},
        LongPathCase{"dot_dot_at_end", L"C:\\a/..", L"\\\\?\\C:\\"},
        LongPathCase{"network_dot_dot_stops_at_the_share", L"\\\\server\\share\\..\\x",
                     L"\\\\?\\UNC\\server\\share\\x"},
        LongPathCase{"device_name", L"C:\\x\\NUL", L"\\\\.\\NUL"},
        LongPathCase{"relative", L"out\\dir", L"\\\\?\\{cwd}\\out\\dir"},
        LongPathCase{"current_drive_root", L"\\pkg\\out", L"\\\\?\\{drive}\\pkg\\out"},
        // Unchanged: nothing to read, or already in a form that skips the
        // ordinary reading.
        LongPathCase{"empty", L"", L""},
        LongPathCase{"extended", L"\\\\?\\C:\\a/b.", L""},
        LongPathCase{"extended_network", L"\\\\?\\UNC\\server\\share", L""},
        LongPathCase{"device", L"\\\\.\\pipe\\name", L""},
        LongPathCase{"device_forward_slashes", L"//./COM1", L""}),
    [](const testing::TestParamInfo<LongPathCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace probe
