// Splitting a command line as the system does when it runs a Run value, and
// keeping a command line's arguments as flags only where quoting the words
// again gives the text back.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "fake_desktop.hpp"
#include "startlets/launch/command_line.hpp"
#include "startlets/launch/command_split.hpp"

namespace startlets {
namespace {

using testing::FakeDesktop;

class CommandSplitTest : public ::testing::Test {
 protected:
  FakeDesktop system;
  void SetUp() override {
    system.files = {{"C:\\Program Files\\App\\app.exe", FileKind::file},
                    {"C:\\Tools\\sync.exe", FileKind::file},
                    {"C:\\Tools\\sync", FileKind::directory},
                    {"D:\\My.exe", FileKind::file},
                    {"D:\\My Tools\\run.exe", FileKind::file},
                    {"C:\\Apps\\My App\\go.exe", FileKind::file},
                    {"C:\\Windows\\notepad.exe", FileKind::file}};
    system.env = {"path=C:\\Windows", "APPS=C:\\Apps", "ProgramFiles=C:\\Program Files",
                  "EDITOR=notepad"};
  }
  // The program, then the arguments.
  std::vector<std::string> split(std::string_view text, bool expandable) {
    SplitCommand command = splitRunCommand(system, text, expandable);
    command.arguments.insert(command.arguments.begin(), command.program);
    return command.arguments;
  }
};

TEST_F(CommandSplitTest, ProgramAndArgumentsAsTheSystemRunsARunValue) {
  using Words = std::vector<std::string>;
  const struct {
    std::string_view text;
    bool expandable;
    Words words;
  } cases[] = {
      // A quoted program; the arguments follow the closing quote.
      {R"("C:\Program Files\App\app.exe" --min "a b")",
       false,
       {R"(C:\Program Files\App\app.exe)", "--min", "a b"}},
      {R"("C:\Program Files\App\app.exe"--tray)",
       false,
       {R"(C:\Program Files\App\app.exe)", "--tray"}},
      {R"("C:\Program Files\App\app.exe)", false, {R"(C:\Program Files\App\app.exe)"}},
      {R"("C:\Tools\sync" /quiet)", false, {R"(C:\Tools\sync.exe)", "/quiet"}},
      {R"("C:\Tools\gone" /quiet)", false, {R"(C:\Tools\gone)", "/quiet"}},
      // Unquoted with spaces: the first candidate that exists.
      {R"(C:\Program Files\App\app.exe --min)",
       false,
       {R"(C:\Program Files\App\app.exe)", "--min"}},
      {R"(D:\My Tools\run.exe -x)", false, {R"(D:\My.exe)", R"(Tools\run.exe)", "-x"}},
      {"\t C:\\Tools\\sync \t/quiet ", false, {R"(C:\Tools\sync.exe)", "/quiet"}},
      {R"(C:\Tools\sync  two  blanks)", false, {R"(C:\Tools\sync.exe)", "two", "blanks"}},
      // No candidate exists: the first word.
      {R"(C:\Program Files\Sub Dir\tool /x)",
       false,
       {R"(C:\Program)", R"(Files\Sub)", R"(Dir\tool)", "/x"}},
      // A bare name is found through "path".
      {R"(notepad C:\notes.txt)", false, {R"(C:\Windows\notepad.exe)", R"(C:\notes.txt)"}},
      {"notepad.exe", false, {R"(C:\Windows\notepad.exe)"}},
      {"unknown.exe -x", false, {"unknown.exe", "-x"}},
      // %NAME% is expanded for the file tests only, and only when expandable.
      {R"(%ProgramFiles%\App\app.exe /tray %TEMP%)",
       true,
       {R"(%ProgramFiles%\App\app.exe)", "/tray", "%TEMP%"}},
      {R"(%APPS%\My App\go /x)", true, {R"(%APPS%\My App\go.exe)", "/x"}},
      {R"(%APPS%\My App\go /x)", false, {R"(%APPS%\My)", R"(App\go)", "/x"}},
      {"%EDITOR% todo.txt", true, {"%EDITOR%", "todo.txt"}},
      // The C runtime's rules for the arguments.
      {R"("C:\Tools\sync.exe" a\\b "c d" e\"f "g\\" "" "h""i" j"k l"m \\\"n)",
       false,
       {R"(C:\Tools\sync.exe)", R"(a\\b)", "c d", R"(e"f)", R"(g\)", "", R"(h"i)", "jk lm",
        R"(\"n)"}},
      // Nothing to run.
      {"", false, {""}},
      {" \t ", false, {""}},
      {R"("" -x)", false, {"", "-x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split(c.text, c.expandable), c.words) << c.text;
}

TEST(KeepArguments, FlagsWhenQuotingGivesTheTextBackElseTheTextAsWritten) {
  const struct {
    std::string_view text;
    OptionalList flags;
    std::string commandline;
  } cases[] = {
      {"", std::nullopt, ""},
      {"  \t ", std::nullopt, ""},
      {" -a  ", std::vector<std::string>{"-a"}, ""},
      {R"(--min "a b" "" x\"y)", std::vector<std::string>{"--min", "a b", "", R"(x"y)"}, ""},
      {R"("my notes\\" c:\d\)", std::vector<std::string>{"my notes\\", R"(c:\d\)"}, ""},
      {R"(/cfg:"C:\My Files\a.ini")", std::nullopt, R"(/cfg:"C:\My Files\a.ini")"},
      {"a  b", std::nullopt, "a  b"},
      {"a\tb", std::nullopt, "a\tb"},
      {R"("ab")", std::nullopt, R"("ab")"},
      {R"(x "")", std::vector<std::string>{"x", ""}, ""},
  };
  for (const auto& c : cases) {
    Entry entry;
    keepArguments(entry, c.text);
    EXPECT_EQ(entry.Flags, c.flags) << c.text;
    EXPECT_EQ(entry.Commandline, c.commandline) << c.text;
  }
  EXPECT_EQ(argumentsTextOf(R"("C:\a b\x.exe" -v)"), " -v");
  EXPECT_EQ(argumentsTextOf(R"(C:\x.exe)"), "");
  EXPECT_EQ(argumentsTextOf(R"("C:\x.exe"y -v)"), " -v");
}

}  // namespace
}  // namespace startlets
