// Windows paths: joining a relative part.

#include <gtest/gtest.h>

#include <string>

#include "probe/fs.h"

namespace probe {
namespace {

TEST(AppendPathTest, InsertsABackslashAndKeepsThePartsSeparators) {
  std::wstring path = L"C:\\pkg";
  append_path(&path, L"api_webgl/extensions");
  EXPECT_EQ(path, L"C:\\pkg\\api_webgl/extensions");
}

}  // namespace
}  // namespace probe
