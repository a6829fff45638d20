// The launch plan: what a start would run, with which command line, where,
// with which environment, or why it cannot start.
#include <gtest/gtest.h>

#include "fake_desktop.hpp"
#include "startlets/launch/environment.hpp"
#include "startlets/launch/expand_variables.hpp"
#include "startlets/launch/launch_plan.hpp"
#include "startlets/launch/shortcut.hpp"

namespace startlets {
namespace {

using testing::FakeDesktop;

// The plan of an entry whose start state was read as start-up reads it.
LaunchPlan plannedLaunch(System& system, const Entry& entry) {
  return planLaunch(system, entry, startShowCommand(entry.StartState).value());
}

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
    const LaunchPlan plan = plannedLaunch(system, e);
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
  LaunchPlan plan = plannedLaunch(system, entry("C:/apps/app.exe", {}, "D:/gone/"));
  ASSERT_TRUE(plan.workdir);
  EXPECT_EQ(plan.workdir->cleaned, "D:/gone");
  EXPECT_EQ(plan.workdir->state, WorkdirPlan::State::missing);
  EXPECT_FALSE(plan.failure);
  EXPECT_EQ(plan.launch.workdir, "");  // the system's own directory

  plan = plannedLaunch(system, entry("C:/apps/app.exe"));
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
  EXPECT_FALSE(plannedLaunch(system, entry("C:/apps/app.exe", {}, longestDir)).failure);
  EXPECT_FALSE(
      plannedLaunch(system, entry("C:/apps/app.exe", {std::string(32766 - 16, 'x')})).failure);
  EXPECT_EQ(plannedLaunch(system, entry("C:/apps/app.exe", {}, nulDir)).workdir->state,
            WorkdirPlan::State::refused);
}

// A ".lnk" path starts the shortcut's target: its arguments before the
// flags (as written, not quoted again), its working directory and show
// command unless the entry sets its own.
TEST_F(LaunchPlanTest, ShortcutSuppliesProgramArgumentsWorkdirAndShowCommand) {
  system.shortcuts["C:/s/Tool.lnk"] = {"C:\\bin\\tool.exe", R"(--from "a b")", "C:/work", 7};
  system.shortcuts["C:/s/Bare.LNK"] = {"C:\\bin\\tool.exe", "", "", 3};
  system.shortcuts["C:/s/Gone.lnk"] = {"C:\\bin\\tool.exe", "", "D:/gone", 1};
  system.shortcuts["C:/s/Printer.lnk"] = {"", "", "", 1};
  system.shortcutFailures["C:/s/Broken.lnk"] = "Unspecified error";
  system.files["D:/other"] = FileKind::directory;
  struct Case {
    Entry entry;
    std::string planned;
    std::optional<std::uint16_t> showWindow;
  };
  const Case cases[] = {
      {entry("C:/s/Tool.lnk", {"x y"}),
       R"(C:\bin\tool.exe --from "a b" x y => C:\bin\tool.exe | C:\bin\tool.exe --from "a b" "x y" | C:/work)",
       7},
      {entry("C:/s/Bare.LNK"), R"(C:\bin\tool.exe => C:\bin\tool.exe | C:\bin\tool.exe | )", 3},
      // The shortcut's working directory follows the workdir rules.
      {entry("C:/s/Gone.lnk"), R"(C:\bin\tool.exe => C:\bin\tool.exe | C:\bin\tool.exe | )", 1},
      {entry("C:/s/Broken.lnk", {"-a"}),
       "C:/s/Broken.lnk -a => error: shortcut C:/s/Broken.lnk: Unspecified error", std::nullopt},
      {entry("C:/s/Missing.lnk"),
       "C:/s/Missing.lnk => error: shortcut C:/s/Missing.lnk: " +
           std::string(FakeDesktop::kNotFound),
       std::nullopt},
      {entry("C:/s/Printer.lnk"),
       "C:/s/Printer.lnk => error: shortcut C:/s/Printer.lnk: it names no program file",
       std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(planned(c.entry), c.planned) << c.entry.Path;
    const LaunchPlan plan = plannedLaunch(system, c.entry);
    EXPECT_EQ(plan.launch.showWindow, c.showWindow) << c.entry.Path;
    EXPECT_EQ(plan.shortcut.has_value(), !plan.failure) << c.entry.Path;
  }
  // The entry's workdir and startstate win over the shortcut's: the show
  // command is the one "startstate" asks for.
  Entry withState = entry("C:/s/Tool.lnk", {"x y"}, "D:/other");
  withState.StartState = "maximized";
  EXPECT_EQ(
      planned(withState),
      R"(C:\bin\tool.exe --from "a b" x y => C:\bin\tool.exe | C:\bin\tool.exe --from "a b" "x y" | D:/other)");
  const LaunchPlan own = plannedLaunch(system, withState);
  ASSERT_TRUE(own.shortcut);
  EXPECT_FALSE(own.shortcut->workdirApplies);
  EXPECT_FALSE(own.shortcut->showCommandApplies);
  EXPECT_EQ(own.launch.showWindow, std::optional<std::uint16_t>(kShowMaximized));

  const LaunchPlan gone = plannedLaunch(system, entry("C:/s/Gone.lnk"));
  ASSERT_TRUE(gone.workdir);
  EXPECT_EQ(gone.workdir->state, WorkdirPlan::State::missing);
  // Only ".lnk" names a shortcut.
  system.files["C:/s/tool.lnk.exe"] = FileKind::file;
  EXPECT_FALSE(plannedLaunch(system, entry("C:/s/tool.lnk.exe")).shortcut);
}

// A shortcut whose target the system would not start fails the plan, as a
// folder target does, so that the check says what the run would meet.
TEST_F(LaunchPlanTest, ShortcutWhoseTargetCannotStartFailsThePlan) {
  system.files["C:\\bin\\Other.lnk"] = FileKind::file;
  system.files["C:\\bin\\folder"] = FileKind::directory;
  system.shortcuts["C:/s/Gone.lnk"] = {"C:\\bin\\gone.exe", "-a", "", 1};
  system.shortcuts["C:/s/Chain.lnk"] = {"C:\\bin\\Other.lnk", "", "", 1};
  system.shortcuts["C:/s/Folder.lnk"] = {"C:\\bin\\folder", "", "", 1};
  const std::pair<Entry, std::string> cases[] = {
      {entry("C:/s/Gone.lnk", {"x"}),
       R"(C:\bin\gone.exe -a x => error: shortcut C:/s/Gone.lnk: its target C:\bin\gone.exe does not exist)"},
      {entry("C:/s/Chain.lnk"),
       R"(C:\bin\Other.lnk => error: shortcut C:/s/Chain.lnk: its target C:\bin\Other.lnk is another shortcut, which cannot be started as a program)"},
      {entry("C:/s/Folder.lnk"),
       R"(C:\bin\folder => error: shortcut C:/s/Folder.lnk: its target C:\bin\folder is a folder, not a program)"},
  };
  for (const auto& [e, out] : cases) {
    EXPECT_EQ(planned(e), out) << e.Path;
    // The check still shows what the shortcut resolved to.
    EXPECT_TRUE(plannedLaunch(system, e).shortcut) << e.Path;
  }
}

// "commandline" goes on the command line as written: after the program and
// a shortcut's arguments, before the flags, which are quoted.
TEST_F(LaunchPlanTest, CommandlineIsPassedAsWrittenBeforeTheFlags) {
  system.shortcuts["C:/s/Tool.lnk"] = {"C:\\bin\\tool.exe", "--link", "", 1};
  system.env.push_back("WORK=C:/work");
  const auto withText = [](Entry e, std::string text) {
    e.Commandline = std::move(text);
    return e;
  };
  const std::pair<Entry, std::string> cases[] = {
      {withText(entry("C:/apps/app.exe"), R"(/cfg:"C:\My Files\a.ini"  two)"),
       R"(C:/apps/app.exe /cfg:"C:\My Files\a.ini"  two => C:/apps/app.exe | C:/apps/app.exe /cfg:"C:\My Files\a.ini"  two | )"},
      {withText(entry("C:/apps/app.exe", {"a b"}), "shell32.dll,Control_RunDLL %WORK%"),
       R"(C:/apps/app.exe shell32.dll,Control_RunDLL C:/work a b => C:/apps/app.exe | C:/apps/app.exe shell32.dll,Control_RunDLL C:/work "a b" | )"},
      {withText(entry("C:/s/Tool.lnk", {"x"}), R"("raw")"),
       R"(C:\bin\tool.exe --link "raw" x => C:\bin\tool.exe | C:\bin\tool.exe --link "raw" x | )"},
      {withText(entry("C:/apps/app.exe"), std::string("a\0b", 3)),
       std::string("C:/apps/app.exe a\0b", 19) +
           R"( => error: CreateProcess C:/apps/app.exe: the commandline (a\u0000b) contains a NUL character)"},
  };
  for (const auto& [e, out] : cases) EXPECT_EQ(planned(e), out) << e.Commandline;
}

// With "expand": false, path, flags, commandline and workdir reach the start
// as written; a shortcut's own working directory is still expanded, as the
// shell does.
TEST_F(LaunchPlanTest, ExpandFalseTakesEveryTextAsWritten) {
  system.env.push_back("PATH_PART=apps");
  system.env.push_back("WORK=C:/work");
  system.files["C:/%PATH_PART%/tool.exe"] = FileKind::file;
  system.files["%WORK%"] = FileKind::directory;
  system.shortcuts["C:/%PATH_PART%/Tool.lnk"] = {"C:\\bin\\tool.exe", "", "%WORK%", 1};
  Entry literal = entry("C:/%PATH_PART%/tool.exe", {"%TEMP%", "%WORK%"}, "%WORK%");
  literal.Commandline = "%WORK%";
  literal.Expand = false;
  EXPECT_EQ(planned(literal),
            "C:/%PATH_PART%/tool.exe %WORK% %TEMP% %WORK% => C:/%PATH_PART%/tool.exe | "
            "C:/%PATH_PART%/tool.exe %WORK% %TEMP% %WORK% | %WORK%");
  Entry expanded = literal;
  expanded.Expand = true;
  EXPECT_EQ(planned(expanded),
            "C:/apps/tool.exe C:/work %TEMP% C:/work => C:/apps/tool.exe | C:/apps/tool.exe "
            "C:/work %TEMP% C:/work | C:/work");
  Entry shortcut = entry("C:/%PATH_PART%/Tool.lnk");
  shortcut.Expand = false;
  EXPECT_EQ(planned(shortcut), R"(C:\bin\tool.exe => C:\bin\tool.exe | C:\bin\tool.exe | C:/work)");
  EXPECT_EQ(expandedPath(literal, system), "C:/%PATH_PART%/tool.exe");
  EXPECT_EQ(expandedPath(expanded, system), "C:/apps/tool.exe");
}

std::string fromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

TEST(ShortcutHeader, ShowCommandAtOffsetSixtyOfAValidHeader) {
  // A header as the shell writes it: size, class identifier, flags... and
  // the show command at offset 60, then the rest of the file.
  const auto header = [](std::uint32_t show, std::size_t size = 0x4C) {
    // The first 20 bytes of a shortcut that the shell's link object wrote.
    std::string bytes = fromHex("4c0000000114020000000000c000000000000046");
    bytes.resize(0x4C + 20, '\0');
    bytes[20] = '\x9b';  // link flags, ignored
    for (int i = 0; i < 4; ++i) bytes[60 + i] = static_cast<char>(show >> (8 * i));
    bytes.resize(size);
    return bytes;
  };
  const std::pair<std::string, std::optional<int>> cases[] = {
      {header(7), 7},
      {header(3), 3},
      {header(1), 1},
      // Anything else counts as normal.
      {header(2), 1},
      {header(0), 1},
      {header(0x107), 1},
      {header(7, 0x4B), std::nullopt},
      {"this is not a shortcut", std::nullopt},
      {std::string(0x4C, '\0'), std::nullopt},
  };
  for (const auto& [bytes, show] : cases) EXPECT_EQ(showCommandOfShortcutHeader(bytes), show);
  std::string otherClass = header(7);
  otherClass[19] = 0x47;
  EXPECT_EQ(showCommandOfShortcutHeader(otherClass), std::nullopt);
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
  EXPECT_FALSE(plannedLaunch(system, entry("C:/apps/app.exe", {}, "sub")).failure);

  // Without a workdir (or with a missing one) the program inherits the
  // current directory.
  system.currentDirectory = "C:\\" + std::string(256, 'c');  // 259 characters
  const std::string inherited = "C:/apps/app.exe => error: chdir " + system.currentDirectory +
                                ": startlets' own working directory, which the program would "
                                "inherit, is 259 characters long; the system accepts at most 258";
  EXPECT_EQ(planned(entry("C:/apps/app.exe")), inherited);
  EXPECT_EQ(planned(entry("C:/apps/app.exe", {}, "D:/gone")), inherited);
  // A short one of its own keeps it from the long current directory.
  EXPECT_FALSE(plannedLaunch(system, entry("C:/apps/app.exe", {}, "C:/work")).failure);
  system.currentDirectory.pop_back();
  EXPECT_FALSE(plannedLaunch(system, entry("C:/apps/app.exe")).failure);
}

TEST_F(LaunchPlanTest, EnvironmentBlockKeepsTheLastOfNamesTheSystemTakesAsOne) {
  system.env = {"ÄVAR=1", "Path=C:\\bin", "äVAR=2", "ÆØ=x", "æø=y", "Ω=1"};
  const LaunchPlan plan = plannedLaunch(system, entry("C:/apps/app.exe"));
  ASSERT_FALSE(plan.failure);
  EXPECT_EQ(plan.launch.environmentBlock, std::u16string(u"Path=C:\\bin\0äVAR=2\0æø=y\0Ω=1\0", 29));
  EXPECT_EQ(environmentBlock({}), std::u16string(2, u'\0'));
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
      // A shortcut is read at its expanded path; its working directory is
      // expanded too.
      {entry("%APPS%/Tool.lnk", {"%WORK%"}),
       R"(C:\bin\tool.exe -v C:/work => C:\bin\tool.exe | C:\bin\tool.exe -v C:/work | C:/work)"},
  };
  system.shortcuts["C:/apps/Tool.lnk"] = {"C:\\bin\\tool.exe", "-v", "%WORK%", 1};
  for (const auto& [e, out] : cases) EXPECT_EQ(planned(e), out) << e.Path;
}

// A document, folder or URL is handed to the shell with the arguments as
// its parameters, in the working directory and with the start state that a
// program would get; nothing is searched or started as a program.
TEST_F(LaunchPlanTest, DocumentsFoldersAndUrlsAreOpenedThroughTheShell) {
  system.files["C:\\d\\notes.txt"] = FileKind::file;
  system.files["C:\\d\\projects"] = FileKind::directory;
  system.associations = {{".txt", "C:\\Tools\\editor.exe"}};
  Entry document = entry("C:\\d\\notes.txt", {"--line", "a b"}, "C:/work");
  document.Commandline = "/raw:x";
  document.StartState = "maximized";
  Entry url = entry("https://example.org/?q=a b");
  url.StartState = "minimized";
  // "shown => file | parameters | workdir | show command"
  const std::pair<Entry, std::string> cases[] = {
      {document,
       R"(C:\d\notes.txt /raw:x --line a b => C:\d\notes.txt | /raw:x --line "a b" | C:/work | 3)"},
      {entry("C:\\d\\projects"), R"(C:\d\projects => C:\d\projects |  |  | none)"},
      {url, "https://example.org/?q=a b => https://example.org/?q=a b |  |  | 7"},
  };
  for (const auto& [e, expected] : cases) {
    const LaunchPlan plan = plannedLaunch(system, e);
    ASSERT_TRUE(plan.shellTarget) << e.Path;
    EXPECT_FALSE(plan.failure) << plan.failure->message;
    EXPECT_EQ(plan.commandText + " => " + plan.open.file + " | " + plan.open.parameters + " | " +
                  plan.open.workdir + " | " +
                  (plan.open.showWindow ? std::to_string(*plan.open.showWindow) : "none"),
              expected);
    EXPECT_EQ(plan.launch.program, "") << e.Path;
  }
}

}  // namespace
}  // namespace startlets
