// Path cleaning: only the forward slash separates.
#include <gtest/gtest.h>

#include <string>

#include "startlets/launch/path_clean.hpp"

namespace startlets {
namespace {

TEST(CleanPath, OnlyForwardSlashSeparates) {
  // In "C:\\Tools/../x" the backslash is ordinary text, so ".." removes "C:\\Tools" whole; a ".."
  // with nothing left to remove stays in a relative path but vanishes after a leading "/".
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//a//b//", "/a/b"},
      {"a/./b/.", "a/b"},
      {"C:/Tools/../app.exe", "C:/app.exe"},
      {"/../a", "/a"},
      {"../a/../../b", "../../b"},
      {"a/b/../..", "."},
      {"C:\\Tools\\..\\app.exe", "C:\\Tools\\..\\app.exe"},
      {"C:\\Tools/../x", "x"},
      {"a/../../", ".."},
  };
  // Printing the input tells which row failed.
  for (const auto& [in, out] : cases) EXPECT_EQ(cleanPath(in), out) << in;
}

}  // namespace
}  // namespace startlets
