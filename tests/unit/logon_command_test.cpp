// The command written to the logon registration: both paths always quoted,
// and paths that would not come back as the same words refused.
#include <gtest/gtest.h>

#include "startlets/app/logon_command.hpp"

namespace startlets {
namespace {

// The command is compared character by character, so the first case shows that a path without
// spaces is quoted too. Separators and UTF-8 bytes must come through unchanged: `c:/tools` keeps
// its forward slashes.
TEST(LogonCommand, QuotesBothAbsolutePathsWhateverTheyHold) {
  const struct {
    const char* program;
    const char* config;
    const char* command;
  } cases[] = {
      {"C:\\Tools\\startletsw.exe", "C:\\cfg\\startlets.json",
       R"("C:\Tools\startletsw.exe" --config "C:\cfg\startlets.json")"},
      {"C:\\Program Files\\startlets\\startletsw.exe",
       "D:\\Users\\Zo\xc3\xab\\my \xce\x94 configs\\startlets.json",
       "\"C:\\Program Files\\startlets\\startletsw.exe\" --config "
       "\"D:\\Users\\Zo\xc3\xab\\my \xce\x94 configs\\startlets.json\""},
      {"c:/tools/startletsw.exe", "\\\\server\\share\\s.json",
       R"("c:/tools/startletsw.exe" --config "\\server\share\s.json")"},
  };
  for (const auto& c : cases) {
    auto command = logonCommand(c.program, c.config);
    // Leaves the test at the first refusal, before value() is read from a result that holds only
    // an error.
    ASSERT_TRUE(command) << command.error().message;
    EXPECT_EQ(command.value(), c.command);
  }
}

// An absolute path needs both a drive and a separator after it: `C:startlets.json` lacks the
// separator and `\cfg\startlets.json` the drive, so what either one means would depend on the
// current directory or drive.
TEST(LogonCommand, RefusesPathsThatAreRelativeOrCannotBeOneQuotedWord) {
  const struct {
    // A std::string, since one case holds a NUL: with its length of 11 given, the bytes after
    // `C:\a` are kept, where a plain C string would end there.
    std::string config;
    const char* reason;
  } cases[] = {
      {"startlets.json", "not an absolute path"},
      {"cfg\\startlets.json", "not an absolute path"},
      {"C:startlets.json", "not an absolute path"},
      {"\\cfg\\startlets.json", "not an absolute path"},
      {"", "not an absolute path"},
      {"C:\\cfg\\", "ends with a separator"},
      {"C:\\a \"b\".json", "holds a double quote"},
      {"C:\\a\nb.json", "holds a control character"},
      {std::string("C:\\a\0b.json", 11), "holds a control character"},
  };
  for (const auto& c : cases) {
    // The program's path is a valid one, so a refusal can only come from the configuration's path.
    auto command = logonCommand("C:\\Tools\\startletsw.exe", c.config);
    ASSERT_FALSE(command) << c.config;
    EXPECT_EQ(command.error().message,
              "cannot put '" + c.config + "' in the logon command: " + c.reason);
  }
  // The program's path is held to the same rules.
  auto relativeProgram = logonCommand("startletsw.exe", "C:\\cfg\\startlets.json");
  ASSERT_FALSE(relativeProgram);
  EXPECT_EQ(relativeProgram.error().message,
            "cannot put 'startletsw.exe' in the logon command: not an absolute path");
}

}  // namespace
}  // namespace startlets
