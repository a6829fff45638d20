// The line form: header, prefixes and line ends, and the tests' own parser
// of it.
#include <gtest/gtest.h>

#include <string>

#include "log_text.hpp"
#include "startlets/log/log_line.hpp"
#include "startlets/text/format.hpp"

namespace startlets {
namespace {

TEST(LogLine, HeaderPrefixesAndLineEnds) {
  const TimeOfDay t{4, 3, 7, 5043};
  EXPECT_EQ(formatLogLine("", t, "/src/startlets/main.cpp", 59, "", "Parsing"),
            "04:03:07.005043 main.cpp:59: Parsing\n");
  EXPECT_EQ(formatLogLine("\x1b[0;101mERROR:\x1b[0m ", t, "main.cpp", 5, "", "Bad\n"),
            "\x1b[0;101mERROR:\x1b[0m 04:03:07.005043 main.cpp:5: Bad\n");
  EXPECT_EQ(formatLogLine("", t, "a/b/startlet.cpp", 29, "\x1b[1mEd\x1b[0m: ", "two\nlines"),
            "04:03:07.005043 startlet.cpp:29: \x1b[1mEd\x1b[0m: two\nlines\n");
  EXPECT_EQ(formatLogLine("", TimeOfDay{23, 59, 59, 999999}, "x.cpp", 1, "", ""),
            "23:59:59.999999 x.cpp:1: \n");
}

// The tests' header parser reads back what the formatter writes, whatever
// the source file's name, and refuses what is not a whole header.
TEST(LogLine, TestParserReadsBackFormattedLinesAndRefusesBrokenOnes) {
  const TimeOfDay t{4, 3, 7, 5043};
  for (const char* file : {"driver.cpp", "main_win32.cpp", "Win32Desktop2.v1.cpp", "x-y.hpp"}) {
    std::string line =
        formatLogLine(kErrorPrefix, t, std::string("C:/src/") + file, 12, "", "m: x");
    line.pop_back();
    const auto parts = testing::parseLogLine(line);
    ASSERT_TRUE(parts) << line;
    EXPECT_TRUE(parts->error);
    EXPECT_EQ(parts->time, "04:03:07.005043");
    EXPECT_EQ(parts->file, file);
    EXPECT_EQ(parts->line, 12u);
    EXPECT_EQ(parts->message, "m: x");
  }
  EXPECT_EQ(testing::parseLogLine("04:03:07.005043 a.cpp:1: ")->message, "");
  for (const char* broken :
       {"", "04:03:07.005043", "4:03:07.005043 a.cpp:1: m", "04:03:07.00504 a.cpp:1: m",
        "04:03:07.005043 a.cpp: m", "04:03:07.005043 :1: m", "04:03:07.005043 a/b.cpp:1: m",
        "04:03:07.005043 a.cpp:1:m", "ess: 04:03:07.005043 a.cpp:1: m",
        "\x1b[0;101mERROR: 04:03:07.005043 a.cpp:1: m"}) {
    EXPECT_FALSE(testing::parseLogLine(broken)) << broken;
  }
  // A line written after a hole in the file starts with NUL bytes.
  EXPECT_FALSE(testing::parseLogLine(std::string(3, '\0') + "04:03:07.005043 a.cpp:1: m"));
}

}  // namespace
}  // namespace startlets
