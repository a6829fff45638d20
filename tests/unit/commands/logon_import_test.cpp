// --import's logic: turning logon items into entries that the decoder
// reads back.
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

// Feeds hand-made logon items, registry values and files of the Startup folder, to
// importLogonItems and checks both halves of its result: the entries and the problem lines. The
// entries are then written by writeConfiguration and decoded again, so the tests judge what a
// later run would read and not just what is in memory. Several tests go one step further and let
// planLaunch build the command line, which shows whether the program gets its text unchanged. The
// fake system must hold the files, variables and shortcuts before the import, since the import
// decides by them.
constexpr const char* kUserRun =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kStartup = "C:\\Users\\me\\Startup";

// Builds a value of the Run key. With expandable left false its text counts as literal, so a
// %NAME% in it must not be replaced; true stands for a value that the system expands.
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
  // The full path is built before the name is moved away on the next line; in the other order it
  // could end in an empty name.
  item.text = std::string(kStartup) + "\\" + name;
  item.name = std::move(name);
  return item;
}

TEST(LogonImport, EachItemBecomesAnEntryOrAProblemLine) {
  FakeDesktop system;
  // The keys are compared with the targets of shortcuts and the programs of values. A program
  // missing here would be imported as a stale item and be written disabled.
  system.files = {{"C:\\Program Files\\App\\app.exe", FileKind::file},
                  {"C:\\T\\probe.exe", FileKind::file},
                  {"C:\\T\\big.exe", FileKind::file},
                  {"C:\\T\\plain.exe", FileKind::file}};
  system.env = {"ProgramFiles=C:\\Program Files"};
  // The three shortcuts differ in their last number, the show state: in the expected text 7 gives
  // "minimized", 3 gives "maximized" and 1 gives no "startstate". The arguments --a are not
  // expected in the entry, because its path is the shortcut itself, which carries them.
  system.shortcuts["C:\\Users\\me\\Startup\\Probe.lnk"] = {"C:\\T\\probe.exe", "--a", "C:\\T", 7};
  system.shortcuts["C:\\Users\\me\\Startup\\Big.lnk"] = {"C:\\T\\big.exe", "", "", 3};
  system.shortcuts["C:\\Users\\me\\Startup\\Plain.lnk"] = {"C:\\T\\plain.exe", "", "", 1};
  // A shortcut that cannot be read yields a problem line with this message and no entry.
  system.shortcutFailures["C:\\Users\\me\\Startup\\Broken.lnk"] = "Unspecified error";

  LogonItems items;
  items.unreadablePlaces = {"HKEY_LOCAL_MACHINE\\...\\Run: Access is denied."};
  // One item for each outcome. The order is kept in the entries and in the problem lines, and the
  // indexes used below depend on it.
  items.items = {runValue("App", R"("C:\Program Files\App\app.exe" --min "a b")"),
                 runValue("Empty", "  "),
                 runValue("Expand", R"(%ProgramFiles%\App\app.exe /tray)", true),
                 startupFile("Probe.lnk"),
                 startupFile("Big.lnk"),
                 startupFile("Plain.lnk"),
                 startupFile("Broken.lnk"),
                 startupFile("notes.cmd")};
  // Index 2 is the value Expand and 5 is Plain.lnk. Being switched off does not drop an item: it
  // is written with "disabled" and a remark in its comment.
  items.items[2].switchedOff = true;
  items.items[5].switchedOff = true;
  items.items.push_back(runValue("Binary", ""));
  // The text is empty too, but the reason given here must win over the message for an empty value.
  items.items.back().unreadable = "not a text value";

  const ImportResult result = importLogonItems(system, items);
  // The place that could not be read comes first, then the items in their own order. The value
  // Empty holds two blanks, which counts as empty.
  EXPECT_EQ(result.problems,
            (std::vector<std::string>{
                "cannot read HKEY_LOCAL_MACHINE\\...\\Run: Access is denied.",
                "left out the value 'Empty' of " + std::string(kUserRun) + ": the value is empty",
                "left out Broken.lnk in the Startup folder C:\\Users\\me\\Startup: shortcut "
                "C:\\Users\\me\\Startup\\Broken.lnk: Unspecified error",
                "left out the value 'Binary' of " + std::string(kUserRun) + ": not a text value",
            }));
  const std::string text = writeConfiguration(result.entries);
  // The value Expand keeps %ProgramFiles% in its path, so the variable is resolved at each run and
  // not fixed at import. The script notes.cmd has no "procname", as its process would be the
  // shared cmd.exe.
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
  // The comment is held beside the entry and is not part of it, so it is stripped before the
  // comparison with the decoded entries.
  for (const CommentedEntry& item : result.entries) entries.push_back(item.entry);
  EXPECT_EQ(decoded.value().Entries, entries);
}

// The entries that importLogonItems wrote, as a run reads them back.
std::vector<Entry> readBack(const ImportResult& result) {
  // Uses EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
  // After a failure the result is an empty list, so callers check the size before they index.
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
  // These targets exist, so Chain, Folder and Doc are refused for what they are and not because
  // something is missing. The target of Stale.lnk is absent from this list.
  system.files = {{"C:\\T\\Other.lnk", FileKind::file},
                  {"C:\\T\\folder", FileKind::directory},
                  {"C:\\T\\readme.txt", FileKind::file}};
  system.shortcuts["C:\\Users\\me\\Startup\\Stale.lnk"] = {"C:\\Gone\\stale.exe", "", "", 1};
  system.shortcuts["C:\\Users\\me\\Startup\\Chain.lnk"] = {"C:\\T\\Other.lnk", "", "", 1};
  system.shortcuts["C:\\Users\\me\\Startup\\Folder.lnk"] = {"C:\\T\\folder", "", "", 1};
  system.shortcuts["C:\\Users\\me\\Startup\\Doc.lnk"] = {"C:\\T\\readme.txt", "", "", 1};
  LogonItems items;
  // Unquoted and with blanks, this text could be cut at several places to find the program. None
  // of the cuts exists, so no path can be settled and the whole text is reported. NotOnPath is a
  // bare name that is not found in the folders of the path variable either.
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
  // Makes Gone disabled for two reasons at once, its missing program and the switch; the comment
  // checked below must name both.
  items.items[1].switchedOff = true;

  const ImportResult result = importLogonItems(system, items);
  const std::string run = std::string(kUserRun);
  const std::string folder = " in the Startup folder C:\\Users\\me\\Startup: ";
  const std::string notAProgram =
      "it is no program that startlets can start (only programs, .bat and .cmd files and "
      "shortcuts)";
  // Ten items give ten lines: the four that may start again once their program is back are "wrote
  // ... disabled", the six others are "left out". For a registry value the line repeats the
  // command, for Stale.lnk it names the missing target.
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
  // Everything else stays at its default, so the comparison also proves that no path, procname or
  // flags were guessed from a command whose program was not found.
  Entry old;
  old.Name = "Old";
  old.Disabled = true;
  // A stale shortcut differs from a stale value: the shortcut file itself still exists, so its
  // path is kept, and the procname comes from the missing target.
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
  // Reads the configuration that was just handed to the fake system. The report counts entries
  // from 1, so Stale, at index 3, is entry 4.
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
  // The folder in which the bare names rundll32.exe and WScript.exe of the values below are found.
  system.env = {"path=C:\\Windows"};
  system.files = {{"C:\\T\\app.exe", FileKind::file},
                  {"C:\\Windows\\rundll32.exe", FileKind::file},
                  {"C:\\Windows\\WScript.exe", FileKind::file}};
  // Each row belongs to the row of the same index in the expected list below; keep the two in
  // step.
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

  // Flags and commandline exclude each other. Config has quotes inside a word and Spaces has two
  // blanks, both of which quoting again would change. Script has quotes around a path without
  // blanks, which would be dropped. Plain and Panel survive the round trip and become flags.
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
    // Stops here on failure, because the command line compared next would mean nothing without a
    // plan.
    ASSERT_FALSE(plan.failure) << plan.failure->message;
    // Only the text after the program is compared, since the program itself may be written
    // differently. The first character of the value's text, its separator, is replaced by one
    // blank and the rest must match exactly, so "a  b" keeps both blanks. Each value therefore
    // needs arguments: substr(1) throws on an empty string.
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
  // All three variables have values, so a wrong expansion changes the command line instead of
  // passing unseen.
  system.env = {"TEMP=C:\\Temp", "PATH=C:\\Windows", "APPS=C:\\T"};
  // The second file really has %PATH% in its name. It is found only if the text is taken as
  // written.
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
  // Holds the expand setting and the command line for each item in order. Named gets quotes
  // because its path has a blank. Percent keeps expansion on, since the single sign in 100%
  // encloses no name and stays as it is either way. The value Expanded has both of its variables
  // replaced.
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
  // The bytes ed a0 80 encode the lone surrogate U+D800 and ed b0 80 encode U+DC00. The first is
  // in a value's name, which serves only as a label; the second is in a file name, which has to be
  // exact to find the file.
  items.items = {runValue("Odd\xed\xa0\x80name", R"("C:\T\app.exe")"),
                 startupFile("odd\xed\xb0\x80.exe")};
  const ImportResult result = importLogonItems(system, items);
  // The problem line shows the name with its original bytes; only the configuration has to be
  // valid UTF-8.
  EXPECT_EQ(result.problems,
            std::vector<std::string>{
                "left out odd\xed\xb0\x80.exe in the Startup folder C:\\Users\\me\\Startup: it "
                "holds a UTF-16 surrogate without its pair, which a configuration cannot hold"});
  const std::vector<Entry> entries = readBack(result);
  ASSERT_EQ(entries.size(), 1u);
  // The three bytes become a single U+FFFD, ef bf bd, and not one for each byte.
  EXPECT_EQ(entries[0].Name, "Odd\xef\xbf\xbdname");
}

}  // namespace
}  // namespace startlets
