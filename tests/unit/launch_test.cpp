// The launch plan: what a start would run, with which command line, where,
// with which environment, or why it cannot start.
#include <gtest/gtest.h>

#include "fake_desktop.hpp"
#include "startlets/launch/environment.hpp"
#include "startlets/launch/expand_variables.hpp"
#include "startlets/launch/launch_plan.hpp"

namespace startlets {
namespace {

using testing::FakeDesktop;

class LaunchPlanTest : public ::testing::Test {
 protected:
  FakeDesktop system;
  void SetUp() override {
    system.files = {{"C:\\bin\\tool.exe", FileKind::file},
                    {"C:/apps/app.exe", FileKind::file},
                    {"C:/work", FileKind::directory},
                    {"C:\\work\\sub\\prog.bat", FileKind::file},
                    {"C:\\a;b\\quoted.exe", FileKind::file}};
    system.env = {"Path=C:\\bin;\"C:\\a;b\"", "SystemRoot=C:\\Windows"};
  }
  static Entry entry(std::string path, std::vector<std::string> flags = {},
                     std::string workdir = "") {
    Entry e;
    e.Path = std::move(path);
    e.Flags = std::move(flags);
    e.Workdir = std::move(workdir);
    return e;
  }
  // "program | command line | workdir", or "error: <message>"; the command
  // text the log shows comes first either way.
  std::string planned(const Entry& e) {
    const LaunchPlan plan = planLaunch(system, e);
    const std::string shown = plan.commandText + " => ";
    if (plan.failure) return shown + "error: " + plan.failure->message;
    return shown + plan.launch.program + " | " + plan.launch.commandLine + " | " +
           plan.launch.workdir;
  }
};

TEST_F(LaunchPlanTest, ProgramCommandLineAndWorkdirForEachKindOfPath) {
  const std::pair<Entry, std::string> cases[] = {
      {entry("tool", {"a b", ""}), R"(C:\bin\tool.exe a b  => C:\bin\tool.exe | tool "a b" "" | )"},
      {entry("C:/apps/app.exe", {"-x"}, "C:/work/./"),
       "C:/apps/app.exe -x => C:/apps/app.exe | C:/apps/app.exe -x | C:/work"},
      {entry("sub\\prog", {}, "C:/work"),
       R"(sub\prog => C:\work\sub\prog.bat | sub\prog | C:/work)"},
      // A quoted entry of "path" keeps its ";" as part of the directory.
      {entry("quoted"), R"(C:\a;b\quoted.exe => C:\a;b\quoted.exe | quoted | )"},
      {entry("sub\\prog"), R"(sub\prog => error: find sub\prog: executable file not found)"},
      {entry("", {"-a"}), " -a => error: start: no command"},
      {entry("missing", {"-a"}),
       "missing -a => error: find missing: executable file not found in %PATH%"},
  };
  for (const auto& [e, out] : cases) EXPECT_EQ(planned(e), out) << e.Path;
}

TEST_F(LaunchPlanTest, WorkdirStates) {
  LaunchPlan plan = planLaunch(system, entry("C:/apps/app.exe", {}, "D:/gone/"));
  ASSERT_TRUE(plan.workdir);
  EXPECT_EQ(plan.workdir->cleaned, "D:/gone");
  EXPECT_EQ(plan.workdir->state, WorkdirPlan::State::missing);
  EXPECT_FALSE(plan.failure);
  EXPECT_EQ(plan.launch.workdir, "");  // the system's own directory

  plan = planLaunch(system, entry("C:/apps/app.exe"));
  EXPECT_FALSE(plan.workdir);
}

TEST_F(LaunchPlanTest, ValuesTheSystemWouldCutOrRefuseFailTheStart) {
  const std::string longDir = "C:/" + std::string(256, 'd');  // 259 characters
  const std::string longestDir = longDir.substr(0, 258);
  system.files[longDir] = FileKind::directory;
  system.files[longestDir] = FileKind::directory;
  const std::string nulDir = std::string("C:/work\0x", 9);
  const std::pair<Entry, std::string> cases[] = {
      {entry("C:/apps/app.exe", {}, nulDir),
       "C:/apps/app.exe => error: chdir C:/work\\u0000x: the working directory contains a NUL "
       "character"},
      {entry("C:/apps/app.exe", {"ok", std::string("a\0 --x", 6)}),
       std::string("C:/apps/app.exe ok a\0 --x", 25) +
           " => error: CreateProcess C:/apps/app.exe: argument 2 (a\\u0000 --x) contains a NUL "
           "character"},
      {entry("C:/apps/app.exe", {}, longDir),
       "C:/apps/app.exe => error: chdir " + longDir +
           ": the working directory is 259 characters long; the system accepts at most 258"},
      {entry("C:/apps/app.exe", {std::string(32766 - 15, 'x')}),
       "C:/apps/app.exe " + std::string(32766 - 15, 'x') +
           " => error: CreateProcess C:/apps/app.exe: the command line is 32767 characters "
           "long; the system accepts at most 32766"},
  };
  for (const auto& [e, out] : cases) EXPECT_EQ(planned(e), out);
  // One character less of each is still fine.
  EXPECT_FALSE(planLaunch(system, entry("C:/apps/app.exe", {}, longestDir)).failure);
  EXPECT_FALSE(
      planLaunch(system, entry("C:/apps/app.exe", {std::string(32766 - 16, 'x')})).failure);
  EXPECT_EQ(planLaunch(system, entry("C:/apps/app.exe", {}, nulDir)).workdir->state,
            WorkdirPlan::State::refused);
}

TEST_F(LaunchPlanTest, TheWorkdirLimitCountsTheDirectoryTheProgramReallyGets) {
  // 250 + "\\sub" = 254; + "\\subdir" = 257: a relative workdir is short
  // only as written.
  system.currentDirectory = "C:\\" + std::string(247, 'c');  // 250 characters
  system.files["sub"] = FileKind::directory;
  system.files["subdir12"] = FileKind::directory;
  const std::string made = system.currentDirectory + "\\subdir12";  // 259 characters
  EXPECT_EQ(planned(entry("C:/apps/app.exe", {}, "subdir12")),
            "C:/apps/app.exe => error: chdir subdir12: the working directory made absolute, " +
                made + ", is 259 characters long; the system accepts at most 258");
  EXPECT_FALSE(planLaunch(system, entry("C:/apps/app.exe", {}, "sub")).failure);

  // Without a workdir (or with a missing one) the program inherits the
  // current directory.
  system.currentDirectory = "C:\\" + std::string(256, 'c');  // 259 characters
  const std::string inherited = "C:/apps/app.exe => error: chdir " + system.currentDirectory +
                                ": startlets' own working directory, which the program would "
                                "inherit, is 259 characters long; the system accepts at most 258";
  EXPECT_EQ(planned(entry("C:/apps/app.exe")), inherited);
  EXPECT_EQ(planned(entry("C:/apps/app.exe", {}, "D:/gone")), inherited);
  // A short one of its own keeps it from the long current directory.
  EXPECT_FALSE(planLaunch(system, entry("C:/apps/app.exe", {}, "C:/work")).failure);
  system.currentDirectory.pop_back();
  EXPECT_FALSE(planLaunch(system, entry("C:/apps/app.exe")).failure);
}

TEST_F(LaunchPlanTest, EnvironmentBlockKeepsTheLastOfNamesTheSystemTakesAsOne) {
  system.env = {"ÄVAR=1", "Path=C:\\bin", "äVAR=2", "ÆØ=x", "æø=y", "Ω=1"};
  const LaunchPlan plan = planLaunch(system, entry("C:/apps/app.exe"));
  ASSERT_FALSE(plan.failure);
  EXPECT_EQ(plan.launch.environmentBlock, std::u16string(u"Path=C:\\bin\0äVAR=2\0æø=y\0Ω=1\0", 29));
  EXPECT_EQ(environmentBlock({}), std::u16string(2, u'\0'));
}

TEST(ExpandVariables, SetNamesAreReplacedAndEverythingElseStaysAsWritten) {
  FakeDesktop system;
  system.env = {"LOCALAPPDATA=C:\\Users\\me\\AppData\\Local", "User=me", "EMPTY=", "LOOP=%User%"};
  const std::pair<const char*, std::string> cases[] = {
      {"%LOCALAPPDATA%/Programs/ed.exe", "C:\\Users\\me\\AppData\\Local/Programs/ed.exe"},
      {"%localappdata%", "C:\\Users\\me\\AppData\\Local"},  // names ignore case
      {"C:/%UNSET%/x", "C:/%UNSET%/x"},
      {"100%", "100%"},  // a lone "%"
      {"%User", "%User"},
      {"%User%%User%", "meme"},  // two variables, side by side
      {"%User%-%LOCALAPPDATA%", "me-C:\\Users\\me\\AppData\\Local"},
      {"%%", "%%"},
      {"a%EMPTY%b", "ab"},  // set to the empty value
      // An unset name keeps its "%"s; its closing one may open the next name.
      {"50% of %User%", "50% of me"},
      {"%UNSET%User%", "%UNSETme"},
      {"%LOOP%", "%User%"},  // values are not expanded again
      {"", ""},
  };
  for (const auto& [text, expanded] : cases) {
    EXPECT_EQ(expandVariables(text, system), expanded) << text;
  }
}

TEST_F(LaunchPlanTest, VariablesAreExpandedBeforeTheSearchAndShownExpanded) {
  system.env.push_back("TOOL=tool");
  system.env.push_back("WORK=C:/work");
  system.env.push_back("APPS=C:/apps");
  const std::pair<Entry, std::string> cases[] = {
      // A variable at the start of a path that is then searched through "path".
      {entry("%TOOL%", {"%WORK%/in.txt", "%UNSET%"}),
       R"(C:\bin\tool.exe C:/work/in.txt %UNSET% => C:\bin\tool.exe | tool C:/work/in.txt %UNSET% | )"},
      {entry("%APPS%/app.exe", {}, "%WORK%"),
       "C:/apps/app.exe => C:/apps/app.exe | C:/apps/app.exe | C:/work"},
  };
  for (const auto& [e, out] : cases) EXPECT_EQ(planned(e), out) << e.Path;
}

}  // namespace
}  // namespace startlets
