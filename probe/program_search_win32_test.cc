// Where a program named without a folder is found: which of the places
// holding it wins, what counts as holding it, and that the working
// directory, the package being built, never does unless PATH names it.

#include "probe/program_search_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace probe {
namespace {

namespace fs = std::filesystem;

/// One place of a search, by its token in a case's text: "{own}",
/// "{system1}", "{system2}", "{path1}", "{path2}" and "{work}", the working
/// directory while the search runs.
const wchar_t* const kPlaces[] = {L"own", L"system1", L"system2", L"path1", L"path2", L"work"};

struct SearchCase {
  const char* name;
  const wchar_t* program;  ///< The bare name asked for.
  /// What the places hold: "{place}\name" a file, with a trailing
  /// backslash a folder.
  std::vector<const wchar_t*> entries;
  const wchar_t* path;   ///< PATH, with places as tokens.
  const wchar_t* found;  ///< The path found, with places as tokens; empty: none.
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

/// A fresh folder holding one folder per place, removed with the object.
class Places {
 public:
  Places() : root_(fresh_root()) {
    for (const wchar_t* place : kPlaces) fs::create_directories(root_ / place);
  }
  ~Places() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Places(const Places&) = delete;
  Places& operator=(const Places&) = delete;

  /// `text` with each place's token replaced by its folder.
  std::wstring expand(std::wstring text) const {
    for (const wchar_t* place : kPlaces) {
      const std::wstring token = L"{" + std::wstring(place) + L"}";
      const std::wstring folder = (root_ / place).wstring();
      for (size_t at = text.find(token); at != std::wstring::npos; at = text.find(token, at)) {
        text.replace(at, token.size(), folder);
        at += folder.size();
      }
    }
    return text;
  }

 private:
  /// A folder name under the temporary folder that no other search of this
  /// or another test program uses.
  static fs::path fresh_root() {
    static int serial = 0;
    return fs::temp_directory_path() /
           (L"probe-search-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++serial));
  }

  fs::path root_;
};

/// Makes `folder` the working directory until the object goes away.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const fs::path& folder) : saved_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~WorkingDirectory() {
    std::error_code ignored;
    fs::current_path(saved_, ignored);
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  fs::path saved_;
};

class ProgramSearchTest : public testing::TestWithParam<SearchCase> {};

TEST_P(ProgramSearchTest, FindsTheFirstPlaceHoldingTheProgram) {
  const Places places;
  for (const wchar_t* entry_text : GetParam().entries) {
    const std::wstring entry = entry_text;
    const fs::path path = places.expand(entry);
    if (entry.back() == L'\\') {
      fs::create_directories(path);
    } else {
      HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
      CloseHandle(file);
    }
  }
  const ProgramSearch search{places.expand(L"{own}"),
                             {places.expand(L"{system1}"), places.expand(L"{system2}")},
                             places.expand(GetParam().path)};
  const WorkingDirectory working(places.expand(L"{work}"));

  NativeString found;
  const bool was_found = find_program(GetParam().program, search, &found);
  const std::wstring expected = places.expand(GetParam().found);
  EXPECT_EQ(was_found, !expected.empty());
  if (was_found) {
    EXPECT_EQ(std::wstring(found.c_str(), found.size()), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Precedence, ProgramSearchTest,
    testing::Values(
        SearchCase{"own_folder_first", L"rustc",
                   {L"{own}\\rustc.exe", L"{system1}\\rustc.exe", L"{path1}\\rustc.exe"},
                   L"{path1}", L"{own}\\rustc.exe"},
        SearchCase{"system_folders_in_order_before_path", L"rustc",
                   {L"{system2}\\rustc.exe", L"{path1}\\rustc.exe"}, L"{path1}",
                   L"{system2}\\rustc.exe"},
        SearchCase{"first_system_folder_first", L"rustc",
                   {L"{system1}\\rustc.exe", L"{system2}\\rustc.exe"}, L"", L"{system1}\\rustc.exe"},
        SearchCase{"path_folders_in_order", L"rustc",
                   {L"{path1}\\rustc.exe", L"{path2}\\rustc.exe"}, L"{path2};{path1}",
                   L"{path2}\\rustc.exe"},
        SearchCase{"path_folder_with_trailing_separator", L"rustc", {L"{path1}\\rustc.exe"},
                   L"{path2};{path1}\\", L"{path1}\\rustc.exe"},
        SearchCase{"not_anywhere", L"rustc", {L"{work}\\cargo.exe"}, L"{path1}", L""}),
    testing::PrintToStringParamName());

INSTANTIATE_TEST_SUITE_P(
    Names, ProgramSearchTest,
    testing::Values(
        // Without an extension the name gets ".exe", and only that is a match.
        SearchCase{"exe_added", L"rustc", {L"{own}\\rustc", L"{path1}\\rustc.exe"}, L"{path1}",
                   L"{path1}\\rustc.exe"},
        SearchCase{"extension_kept", L"rustc.bat",
                   {L"{own}\\rustc.bat.exe", L"{path1}\\rustc.bat"}, L"{path1}",
                   L"{path1}\\rustc.bat"},
        SearchCase{"folder_is_no_program", L"rustc", {L"{own}\\rustc.exe\\", L"{path1}\\rustc.exe"},
                   L"{path1}", L"{path1}\\rustc.exe"}),
    testing::PrintToStringParamName());

INSTANTIATE_TEST_SUITE_P(
    Working, ProgramSearchTest,
    testing::Values(
        SearchCase{"never_implied", L"rustc", {L"{work}\\rustc.exe"}, L"{path1}", L""},
        SearchCase{"not_by_empty_path_folders", L"rustc", {L"{work}\\rustc.exe"}, L";;{path1};",
                   L""},
        SearchCase{"not_without_path", L"rustc", {L"{work}\\rustc.exe"}, L"", L""},
        SearchCase{"only_where_path_names_it", L"rustc",
                   {L"{work}\\rustc.exe", L"{path2}\\rustc.exe"}, L"{path1};.;{path2}",
                   L".\\rustc.exe"}),
    testing::PrintToStringParamName());

}  // namespace
}  // namespace probe
