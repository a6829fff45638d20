// --import's logic: splitting a Run value's command line as the system
// does, turning logon items into entries, and writing the configuration
// that the decoder reads back.
#include <gtest/gtest.h>

#include "fake_desktop.hpp"
#include "run_harness.hpp"
#include "startlets/config/config_writer.hpp"
#include "startlets/config/decode.hpp"
#include "startlets/launch/command_split.hpp"
#include "startlets/commands/logon_import.hpp"
#include "startlets/launch/command_line.hpp"
#include "startlets/launch/expand_variables.hpp"
#include "startlets/launch/launch_plan.hpp"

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

constexpr const char* kUserRun =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kStartup = "C:\\Users\\me\\Startup";

LogonItem runValue(std::string name, std::string text, bool expandable = false) {
  LogonItem item;
  item.place = kUserRun;
  item.name = std::move(name);
  item.text = std::move(text);
  item.expandable = expandable;
  return item;
}
LogonItem startupFile(std::string name) {
  LogonItem item;
  item.kind = LogonItem::Kind::startupFile;
  item.place = kStartup;
  item.text = std::string(kStartup) + "\\" + name;
  item.name = std::move(name);
  return item;
}

TEST(LogonImport, EachItemBecomesAnEntryOrAProblemLine) {
  FakeDesktop system;
  system.files = {{"C:\\Program Files\\App\\app.exe", FileKind::file},
                  {"C:\\T\\probe.exe", FileKind::file},
                  {"C:\\T\\big.exe", FileKind::file},
                  {"C:\\T\\plain.exe", FileKind::file}};
  system.env = {"ProgramFiles=C:\\Program Files"};
  system.shortcuts["C:\\Users\\me\\Startup\\Probe.lnk"] = {"C:\\T\\probe.exe", "--a", "C:\\T", 7};
  system.shortcuts["C:\\Users\\me\\Startup\\Big.lnk"] = {"C:\\T\\big.exe", "", "", 3};
  system.shortcuts["C:\\Users\\me\\Startup\\Plain.lnk"] = {"C:\\T\\plain.exe", "", "", 1};
  system.shortcutFailures["C:\\Users\\me\\Startup\\Broken.lnk"] = "Unspecified error";

  LogonItems items;
  items.unreadablePlaces = {"HKEY_LOCAL_MACHINE\\...\\Run: Access is denied."};
  items.items = {runValue("App", R"("C:\Program Files\App\app.exe" --min "a b")"),
                 runValue("Empty", "  "),
                 runValue("Expand", R"(%ProgramFiles%\App\app.exe /tray)", true),
                 startupFile("Probe.lnk"),
                 startupFile("Big.lnk"),
                 startupFile("Plain.lnk"),
                 startupFile("Broken.lnk"),
                 startupFile("notes.cmd")};
  items.items[2].switchedOff = true;
  items.items[5].switchedOff = true;
  items.items.push_back(runValue("Binary", ""));
  items.items.back().unreadable = "not a text value";

  const ImportResult result = importLogonItems(system, items);
  EXPECT_EQ(result.problems,
            (std::vector<std::string>{
                "cannot read HKEY_LOCAL_MACHINE\\...\\Run: Access is denied.",
                "left out the value 'Empty' of " + std::string(kUserRun) + ": the value is empty",
                "left out Broken.lnk in the Startup folder C:\\Users\\me\\Startup: shortcut "
                "C:\\Users\\me\\Startup\\Broken.lnk: Unspecified error",
                "left out the value 'Binary' of " + std::string(kUserRun) + ": not a text value",
            }));
  const std::string text = writeConfiguration(result.entries);
  EXPECT_EQ(text, R"({
  "$schema": "./startlets.schema.json",
  "entries": [
    {
      "name": "App",
      "path": "C:\\Program Files\\App\\app.exe",
      "procname": "app.exe",
      "flags": ["--min", "a b"],
      "comment": "Imported from the value 'App' of HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
    },
    {
      "name": "Expand",
      "path": "%ProgramFiles%\\App\\app.exe",
      "disabled": true,
      "procname": "app.exe",
      "flags": ["/tray"],
      "comment": "Imported from the value 'Expand' of HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run; switched off in the Startup tab"
    },
    {
      "name": "Probe",
      "path": "C:\\Users\\me\\Startup\\Probe.lnk",
      "procname": "probe.exe",
      "startstate": "minimized",
      "comment": "Imported from Probe.lnk in the Startup folder C:\\Users\\me\\Startup"
    },
    {
      "name": "Big",
      "path": "C:\\Users\\me\\Startup\\Big.lnk",
      "procname": "big.exe",
      "startstate": "maximized",
      "comment": "Imported from Big.lnk in the Startup folder C:\\Users\\me\\Startup"
    },
    {
      "name": "Plain",
      "path": "C:\\Users\\me\\Startup\\Plain.lnk",
      "disabled": true,
      "procname": "plain.exe",
      "comment": "Imported from Plain.lnk in the Startup folder C:\\Users\\me\\Startup; switched off in the Startup tab"
    },
    {
      "name": "notes.cmd",
      "path": "C:\\Users\\me\\Startup\\notes.cmd",
      "comment": "Imported from notes.cmd in the Startup folder C:\\Users\\me\\Startup; no procname: a running cmd.exe may serve another item, so this one is started at every run"
    }
  ]
}
)");
  Result<Startlets> decoded = decodeStartlets(text);
  ASSERT_TRUE(decoded) << decoded.error().message;
  std::vector<Entry> entries;
  for (const CommentedEntry& item : result.entries) entries.push_back(item.entry);
  EXPECT_EQ(decoded.value().Entries, entries);
}

// The entries that importLogonItems wrote, as a run reads them back.
std::vector<Entry> readBack(const ImportResult& result) {
  Result<Startlets> decoded = decodeStartlets(writeConfiguration(result.entries));
  EXPECT_TRUE(decoded) << decoded.error().message;
  return decoded ? decoded.value().Entries.value_or(std::vector<Entry>{}) : std::vector<Entry>{};
}

// A stale item (its program uninstalled) must not stop every run at the
// path check: it is written disabled, with an empty path that passes it and
// the command line in the comment. Items that can never start are left out.
TEST(LogonImport, StaleItemsAreWrittenDisabledAndWhatCannotStartIsLeftOut) {
  FakeDesktop system;
  system.env = {"path=C:\\Windows"};
  system.files = {{"C:\\T\\Other.lnk", FileKind::file},
                  {"C:\\T\\folder", FileKind::directory},
                  {"C:\\T\\readme.txt", FileKind::file}};
  system.shortcuts["C:\\Users\\me\\Startup\\Stale.lnk"] = {"C:\\Gone\\stale.exe", "", "", 1};
  system.shortcuts["C:\\Users\\me\\Startup\\Chain.lnk"] = {"C:\\T\\Other.lnk", "", "", 1};
  system.shortcuts["C:\\Users\\me\\Startup\\Folder.lnk"] = {"C:\\T\\folder", "", "", 1};
  system.shortcuts["C:\\Users\\me\\Startup\\Doc.lnk"] = {"C:\\T\\readme.txt", "", "", 1};
  LogonItems items;
  items.items = {runValue("Old", R"(C:\Program Files\Old App\old.exe /tray)"),
                 runValue("Gone", R"("C:\Gone\gone.exe" -x)"),
                 runValue("NotOnPath", "nothere.exe -x"),
                 startupFile("Stale.lnk"),
                 startupFile("Chain.lnk"),
                 startupFile("Folder.lnk"),
                 startupFile("Doc.lnk"),
                 startupFile("Site.url"),
                 startupFile("app.ini"),
                 startupFile("greet.vbs")};
  items.items[1].switchedOff = true;

  const ImportResult result = importLogonItems(system, items);
  const std::string run = std::string(kUserRun);
  const std::string folder = " in the Startup folder C:\\Users\\me\\Startup: ";
  const std::string notAProgram =
      "it is no program that startlets can start (only programs, .bat and .cmd files and "
      "shortcuts)";
  EXPECT_EQ(
      result.problems,
      (std::vector<std::string>{
          "wrote the value 'Old' of " + run +
              R"( disabled: its program does not exist: C:\Program Files\Old App\old.exe /tray)",
          "wrote the value 'Gone' of " + run +
              R"( disabled: its program does not exist: "C:\Gone\gone.exe" -x)",
          "wrote the value 'NotOnPath' of " + run +
              " disabled: its program does not exist: nothere.exe -x",
          R"(wrote Stale.lnk in the Startup folder C:\Users\me\Startup disabled: its target C:\Gone\stale.exe does not exist)",
          "left out Chain.lnk" + folder +
              R"(shortcut C:\Users\me\Startup\Chain.lnk: its target C:\T\Other.lnk is another shortcut, which cannot be started as a program)",
          "left out Folder.lnk" + folder +
              R"(shortcut C:\Users\me\Startup\Folder.lnk: its target C:\T\folder is a folder, not a program)",
          "left out Doc.lnk" + folder +
              R"(its target C:\T\readme.txt is no program that startlets can start (only programs, .bat and .cmd files))",
          "left out Site.url" + folder + notAProgram,
          "left out app.ini" + folder + notAProgram,
          "left out greet.vbs" + folder + notAProgram,
      }));
  ASSERT_EQ(result.entries.size(), 4u);
  EXPECT_EQ(
      result.entries[0].comment,
      "Imported from the value 'Old' of " + run +
          R"(; disabled: its program does not exist: C:\Program Files\Old App\old.exe /tray)");
  EXPECT_EQ(
      result.entries[1].comment,
      "Imported from the value 'Gone' of " + run +
          R"(; disabled: its program does not exist: "C:\Gone\gone.exe" -x; switched off in the Startup tab)");
  Entry old;
  old.Name = "Old";
  old.Disabled = true;
  Entry stale;
  stale.Name = "Stale";
  stale.Path = "C:\\Users\\me\\Startup\\Stale.lnk";
  stale.Disabled = true;
  stale.Procname = "stale.exe";
  const std::vector<Entry> entries = readBack(result);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0], old);
  EXPECT_EQ(entries[3], stale);

  // The file passes the start-up checks: no entry stops the run.
  configure(system, writeConfiguration(result.entries), {stale.Path});
  const testing::CheckOutput check = testing::checkConfiguration(system);
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_NE(check.report.find("Entry 1 'Old': disabled\n"), std::string::npos) << check.report;
  EXPECT_NE(check.report.find("Entry 4 'Stale': disabled\n"), std::string::npos) << check.report;
}

// The program gets the text the system would pass: arguments that quoting
// again would change are written as "commandline". Host programs get no
// procname, so another item's running process is not taken for theirs.
TEST(LogonImport, ArgumentsReachTheProgramAsTheSystemPassesThem) {
  FakeDesktop system;
  system.env = {"path=C:\\Windows"};
  system.files = {{"C:\\T\\app.exe", FileKind::file},
                  {"C:\\Windows\\rundll32.exe", FileKind::file},
                  {"C:\\Windows\\WScript.exe", FileKind::file}};
  const std::vector<std::pair<std::string, std::string>> values = {
      {"Config", R"("C:\T\app.exe" /cfg:"C:\My Files\a.ini")"},
      {"Spaces", R"(C:\T\app.exe a  b)"},
      {"Plain", R"(C:\T\app.exe --min "a b" c\d)"},
      {"Panel", "rundll32.exe shell32.dll,Control_RunDLL desk.cpl"},
      {"Script", R"(WScript.exe "C:\T\job.vbs" //B)"},
  };
  LogonItems items;
  for (const auto& [name, text] : values) items.items.push_back(runValue(name, text));
  const ImportResult result = importLogonItems(system, items);
  EXPECT_EQ(result.problems, std::vector<std::string>{});
  const std::vector<Entry> entries = readBack(result);
  ASSERT_EQ(entries.size(), values.size());

  const struct {
    std::string procname;
    OptionalList flags;
    std::string commandline;
  } expected[] = {
      {"app.exe", std::nullopt, R"(/cfg:"C:\My Files\a.ini")"},
      {"app.exe", std::nullopt, "a  b"},
      {"app.exe", std::vector<std::string>{"--min", "a b", R"(c\d)"}, ""},
      {"", std::vector<std::string>{"shell32.dll,Control_RunDLL", "desk.cpl"}, ""},
      {"", std::nullopt, R"("C:\T\job.vbs" //B)"},
  };
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Entry& entry = entries[i];
    EXPECT_EQ(entry.Procname, expected[i].procname) << entry.Name;
    EXPECT_EQ(entry.Flags, expected[i].flags) << entry.Name;
    EXPECT_EQ(entry.Commandline, expected[i].commandline) << entry.Name;
    // What the started program reads after its own name is the value's text.
    const LaunchPlan plan = planLaunch(system, entry, std::nullopt);
    ASSERT_FALSE(plan.failure) << plan.failure->message;
    EXPECT_EQ(argumentsTextOf(plan.launch.commandLine),
              " " + std::string(argumentsTextOf(values[i].second)).substr(1))
        << entry.Name;
  }
  EXPECT_EQ(result.entries[3].comment,
            "Imported from the value 'Panel' of " + std::string(kUserRun) +
                "; no procname: a running rundll32.exe may serve another item, so this one is "
                "started at every run");
}

// %NAME% in texts that the system passes as written (a REG_SZ value, a
// file's name) must reach the program as written: such entries get
// "expand": false. A REG_EXPAND_SZ value keeps its expansion.
TEST(LogonImport, LiteralPercentTextsAreWrittenWithExpansionOff) {
  FakeDesktop system;
  system.env = {"TEMP=C:\\Temp", "PATH=C:\\Windows", "APPS=C:\\T"};
  system.files = {{"C:\\T\\app.exe", FileKind::file}, {"C:\\T\\tool %PATH%.exe", FileKind::file}};
  LogonItems items;
  items.items = {runValue("Literal", R"("C:\T\app.exe" %TEMP%)"),
                 runValue("Named", R"(C:\T\tool %PATH%.exe -x)"),
                 runValue("Expanded", R"("%APPS%\app.exe" %TEMP%)", true),
                 runValue("Percent", R"("C:\T\app.exe" 100%)"), startupFile("%PATH%.bat")};
  const ImportResult result = importLogonItems(system, items);
  EXPECT_EQ(result.problems, std::vector<std::string>{});
  const std::vector<Entry> entries = readBack(result);
  ASSERT_EQ(entries.size(), 5u);
  const std::pair<bool, std::string> expected[] = {
      {false, R"(C:\T\app.exe %TEMP%)"},
      {false, R"("C:\T\tool %PATH%.exe" -x)"},
      {true, R"(C:\T\app.exe C:\Temp)"},
      {true, R"(C:\T\app.exe 100%)"},
      {false, R"(C:\Users\me\Startup\%PATH%.bat)"},
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].Expand, expected[i].first) << entries[i].Name;
    EXPECT_EQ(planLaunch(system, entries[i], std::nullopt).launch.commandLine, expected[i].second)
        << entries[i].Name;
  }
  // The run's path check takes the path as written too.
  EXPECT_EQ(expandedPath(entries[1], system), R"(C:\T\tool %PATH%.exe)");
}

// The configuration is UTF-8, where an unpaired surrogate cannot be
// written: a file or command that holds one is left out (its name would
// come out as another, missing file); a name that holds one is written with
// one U+FFFD, as titles show it.
TEST(LogonImport, AnUnpairedSurrogateIsOneReplacementCharacter) {
  FakeDesktop system;
  system.files = {{"C:\\T\\app.exe", FileKind::file}};
  LogonItems items;
  items.items = {runValue("Odd\xed\xa0\x80name", R"("C:\T\app.exe")"),
                 startupFile("odd\xed\xb0\x80.exe")};
  const ImportResult result = importLogonItems(system, items);
  EXPECT_EQ(result.problems,
            std::vector<std::string>{
                "left out odd\xed\xb0\x80.exe in the Startup folder C:\\Users\\me\\Startup: it "
                "holds a UTF-16 surrogate without its pair, which a configuration cannot hold"});
  const std::vector<Entry> entries = readBack(result);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Name, "Odd\xef\xbf\xbdname");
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

TEST(LogonImport, StartupApprovedTwelveBytesWithTheFirstOddIsOff) {
  EXPECT_FALSE(switchedOffByApproval(std::string("\x02\0\0\0\0\0\0\0\0\0\0\0", 12)));
  EXPECT_FALSE(switchedOffByApproval(std::string("\x06\0\0\0\0\0\0\0\0\0\0\0", 12)));
  EXPECT_TRUE(switchedOffByApproval(std::string("\x03\0\0\0\x10\x20\x30\x40\0\0\0\0", 12)));
  // Any other length is not the Startup tab's value, whatever its first byte.
  EXPECT_FALSE(switchedOffByApproval(std::string("\xff", 1)));
  EXPECT_FALSE(switchedOffByApproval(std::string("\x03\0\0\0\0\0\0\0\0\0\0", 11)));
  EXPECT_FALSE(switchedOffByApproval(std::string("\x03\0\0\0\0\0\0\0\0\0\0\0\0", 13)));
  EXPECT_FALSE(switchedOffByApproval(""));
}

TEST(ConfigWriter, StringsAreEscapedSoTheDecoderReadsThemBack) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(C:\a "b")", R"("C:\\a \"b\"")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\0\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
      {"\xc3\xbc \xce\x94 \xf0\x9f\x98\x80", "\"\xc3\xbc \xce\x94 \xf0\x9f\x98\x80\""},
      // A broken byte becomes one U+FFFD, and so does an unpaired surrogate
      // in the three bytes that utf16ToUtf8 gives it.
      {"a\xff"
       "b\xed\xa0\x80"
       "c\xed\xbf\xbf",
       "\"a\xef\xbf\xbd"
       "b\xef\xbf\xbd"
       "c\xef\xbf\xbd\""},
      {"\xed\xa0", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
      // DEL and the C1 controls, which a terminal may obey, are escaped.
      {"\x7f\xc2\x80\xc2\x9b\xc2\x9f\xc2\xa0", "\"\\u007f\\u0080\\u009b\\u009f\xc2\xa0\""},
      {"/</", "\"/</\""},
  };
  for (const auto& [text, literal] : cases) {
    EXPECT_EQ(jsonString(text), literal);
    Entry entry;
    entry.Name = text;
    Result<Startlets> decoded = decodeStartlets(writeConfiguration({{entry, text}}));
    ASSERT_TRUE(decoded) << decoded.error().message;
    ASSERT_TRUE(decoded.value().Entries);
    if (text.find_first_of("\xff\xed") == std::string::npos) {
      EXPECT_EQ(decoded.value().Entries->at(0).Name, text);
    }
  }
}

TEST(ConfigWriter, EveryFieldSetOrPresentRoundTripsAndDefaultsAreLeftOut) {
  Entry full;
  full.Name = "Full";
  full.Path = "C:/x.exe";
  full.Disabled = true;
  full.Procname = "x.exe";
  full.Procs = std::vector<std::string>{};
  full.ProcsAction = "hide";
  full.Flags = std::vector<std::string>{"a", ""};
  full.Workdir = "C:/w";
  full.Action = "click";
  full.ActionParams = std::vector<std::string>{"1", "-2"};
  full.ActionDelay = -9223372036854775807 - 1;
  full.WindowTitle = "t*";
  full.WindowClass = "#32770";
  full.WaitWindow = 100;
  full.Watch = 9223372036854775807;
  full.Children = true;
  full.Monitor = 2;
  full.Position = std::vector<std::string>{"1", "2"};
  full.WindowState = "maximized";
  full.StartState = "minimized";
  full.After = std::vector<std::string>{"Full"};
  full.StartDelay = 5;
  full.Computers = std::vector<std::string>{"PC"};
  const std::vector<CommentedEntry> entries = {{full, ""}, {Entry{}, ""}};
  const std::string text = writeConfiguration(entries);
  Result<Startlets> decoded = decodeStartlets(text);
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_EQ(decoded.value().Entries, (std::vector<Entry>{full, Entry{}}));
  EXPECT_NE(text.find("\"procs\": [],\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    {\n      \"name\": \"\",\n      \"path\": \"\"\n    }\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(writeConfiguration({}),
            "{\n  \"$schema\": \"./startlets.schema.json\",\n  \"entries\": []\n}\n");
}

}  // namespace
}  // namespace startlets
