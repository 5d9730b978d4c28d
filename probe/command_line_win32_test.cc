// The quoting of a command-line argument, read back the way the system's
// CommandLineToArgvW reads a command line.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "probe/command_line_win32.h"

namespace probe {
namespace {

using ReadCommandLine = wchar_t** (WINAPI*)(const wchar_t*, int*);

/// CommandLineToArgvW, looked up when first needed. Imported, shell32 (and
/// with it user32 and gdi32) would load at the start of every test of this
/// program, which under Wine doubles the start time and adds DLLs whose
/// start-up now and then fails.
ReadCommandLine command_line_reader() {
  static const ReadCommandLine reader = [] {
    const HMODULE shell = LoadLibraryW(L"shell32.dll");
    const FARPROC found = shell ? GetProcAddress(shell, "CommandLineToArgvW") : nullptr;
    // Through the generic function type, which any function type converts to.
    return reinterpret_cast<ReadCommandLine>(reinterpret_cast<void (*)()>(found));
  }();
  return reader;
}

/// The arguments after the program in `command_line`.
std::vector<std::wstring> read_back(const std::wstring& command_line) {
  const ReadCommandLine reader = command_line_reader();
  if (reader == nullptr) {
    ADD_FAILURE() << "shell32.dll has no CommandLineToArgvW (error " << GetLastError() << ")";
    return {};
  }
  int count = 0;
  wchar_t** args = reader(command_line.c_str(), &count);
  std::vector<std::wstring> read;
  for (int i = 1; args != nullptr && i < count; ++i) read.emplace_back(args[i]);
  LocalFree(args);
  return read;
}

struct QuoteCase {
  const char* name;
  std::wstring argument;
  std::wstring written;
};

void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }

class QuoteArgumentTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteArgumentTest, ReadsBackAsOneArgument) {
  NativeString written = L"program ";
  append_quoted_argument(&written, GetParam().argument);
  std::wstring command_line(written.c_str(), written.size());
  EXPECT_EQ(command_line, L"program " + GetParam().written);
  // Another argument after it shows where this one ends.
  command_line += L" next";
  EXPECT_EQ(read_back(command_line), (std::vector<std::wstring>{GetParam().argument, L"next"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuoteArgumentTest,
    testing::Values(
        QuoteCase{"plain", L"--version", L"--version"},
        QuoteCase{"backslashes_alone_stay", L"C:\\a\\b", L"C:\\a\\b"},
        QuoteCase{"empty", L"", L"\"\""},
        QuoteCase{"space", L"a b", L"\"a b\""},
        QuoteCase{"tab", L"a\tb", L"\"a\tb\""},
        QuoteCase{"quote", L"a\"b", L"\"a\\\"b\""},
        QuoteCase{"backslashes_before_quote", L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\""},
        QuoteCase{"trailing_backslash_in_quotes", L"C:\\a b\\", L"\"C:\\a b\\\\\""},
        QuoteCase{"backslashes_inside_quotes_stay", L"C:\\a b\\c", L"\"C:\\a b\\c\""}),
    testing::PrintToStringParamName());

}  // namespace
}  // namespace probe
