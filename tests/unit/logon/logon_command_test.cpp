// The command written to the logon registration: both paths always quoted,
// and paths that would not come back as the same words refused.
#include <gtest/gtest.h>

#include "startlets/logon/logon_command.hpp"

namespace startlets {
namespace {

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
    ASSERT_TRUE(command) << command.error().message;
    EXPECT_EQ(command.value(), c.command);
  }
  // A resident logon run: the flag goes after the configuration.
  auto staying = logonCommand("C:\\Tools\\startletsw.exe", "C:\\cfg\\startlets.json", true);
  ASSERT_TRUE(staying);
  EXPECT_EQ(staying.value(),
            R"("C:\Tools\startletsw.exe" --config "C:\cfg\startlets.json" --stay)");
}

TEST(LogonCommand, RefusesPathsThatAreRelativeOrCannotBeOneQuotedWord) {
  const struct {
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

TEST(LogonCommand, RegistrationValuesOfEveryTypeAreShown) {
  using namespace std::string_literals;
  const struct {
    std::uint32_t type;
    std::string data;
    std::string shown;
  } cases[] = {
      // Text is the command, without its terminating zero (UTF-16, little-endian).
      {1, "\"\0C\0:\0\\\0x\0\"\0 \0\x94\x03\0\0"s, "\"C:\\x\" \xce\x94"},
      {2, "%\0A\0%\0"s, "%A%"},
      {1, ""s, ""},
      // Anything else was written by someone else, and is no command.
      {4, "\x01\0\0\0"s, "a REG_DWORD value 0x00000001 (1), not a command"},
      {4, "\xff\xff\xff\xff"s, "a REG_DWORD value 0xffffffff (4294967295), not a command"},
      {11, "\x02\x01\0\0\0\0\0\x80"s,
       "a REG_QWORD value 0x8000000000000102 (9223372036854776066), not a command"},
      {3, "\x01\x02\xff"s, "a REG_BINARY value 01 02 ff, not a command"},
      {3, std::string(17, '\xab'),
       "a REG_BINARY value ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ... (17 bytes), not a "
       "command"},
      {3, ""s, "a REG_BINARY value (empty), not a command"},
      {4, "\x01\0"s, "a REG_DWORD value 01 00, not a command"},  // the wrong size
      {7, "a\0\0\0b\0c\0\0\0\0\0"s, "a REG_MULTI_SZ value 'a', 'bc', not a command"},
      {0, "\x07"s, "a REG_NONE value 07, not a command"},
      {42, "\x07"s, "a type 42 value 07, not a command"},
  };
  for (const auto& c : cases) EXPECT_EQ(registryValueText(c.type, c.data), c.shown) << c.type;
}

// --check's line says when the Startup tab switched the registration off:
// the logon then does not run it, although the value is there.
TEST(LogonCommand, RegistrationLineSaysWhenTheStartupTabSwitchedItOff) {
  const std::string command = R"("C:\T\startletsw.exe" --config "C:\T\startlets.json")";
  EXPECT_EQ(registrationLine(std::nullopt, false), "Logon registration: none");
  EXPECT_EQ(registrationLine(std::nullopt, true), "Logon registration: none");
  EXPECT_EQ(registrationLine(command, false), "Logon registration: " + command);
  EXPECT_EQ(registrationLine(command, true),
            "Logon registration: " + command +
                " (registered, but switched off in the Startup tab: the logon does not run it; "
                "--register switches it on again)");
  EXPECT_EQ(registrationLine(command, Result<bool>(Error{"Access is denied."})),
            "Logon registration: " + command +
                " (its state in the Startup tab cannot be read: Access is denied.)");
}

}  // namespace
}  // namespace startlets
