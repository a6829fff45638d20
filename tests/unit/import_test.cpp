// --import's logic: splitting a Run value's command line as the system
// does, turning logon items into entries, and writing the configuration
// that the decoder reads back.
#include <gtest/gtest.h>

#include "fake_desktop.hpp"
#include "startlets/config/config_writer.hpp"
#include "startlets/config/decode.hpp"
#include "startlets/import/command_split.hpp"
#include "startlets/import/logon_import.hpp"

namespace startlets {
namespace {

using testing::FakeDesktop;

// Follows logon items from a raw command line to configuration text and back, with a fake desktop
// supplying files, environment and shortcuts. Command splitting is tested alone first, then as
// part of the import, whose entries are written as text and decoded again to equal entries. The
// remaining tests cover the byte that marks an item as switched off, string escaping, and the
// writer's handling of set, empty and default fields. The fixture gives its split test a small
// file tree and environment to resolve program names against.
class CommandSplitTest : public ::testing::Test {
 protected:
  FakeDesktop system;
  void SetUp() override {
    // Two names here compete with others: the directory C:\Tools\sync must be passed over for
    // sync.exe, and D:\My.exe is found before D:\My Tools\run.exe. Removing either changes what
    // the cases below prove.
    system.files = {{"C:\\Program Files\\App\\app.exe", FileKind::file},
                    {"C:\\Tools\\sync.exe", FileKind::file},
                    {"C:\\Tools\\sync", FileKind::directory},
                    {"D:\\My.exe", FileKind::file},
                    {"D:\\My Tools\\run.exe", FileKind::file},
                    {"C:\\Apps\\My App\\go.exe", FileKind::file},
                    {"C:\\Windows\\notepad.exe", FileKind::file}};
    // TEMP is not set, and a case below expects %TEMP% to stay as written among the arguments.
    system.env = {"path=C:\\Windows", "APPS=C:\\Apps", "ProgramFiles=C:\\Program Files",
                  "EDITOR=notepad"};
  }
  // The program, then the arguments.
  std::vector<std::string> split(std::string_view text, bool expandable) {
    SplitCommand command = splitRunCommand(system, text, expandable);
    // With the program in front, one list comparison checks both parts. A command with nothing to
    // run therefore gives one empty word, not an empty list.
    command.arguments.insert(command.arguments.begin(), command.program);
    return command.arguments;
  }
};

// An unquoted program grows by one word at a time until a file is found, with .exe tried too. For
// D:\My Tools\run.exe the first try, D:\My, already matches My.exe, so the rest becomes arguments
// although the longer path exists. For %APPS%\My App\go the second try matches C:\Apps\My
// App\go.exe, and .exe is added to the unexpanded text. When the value is not expandable, no try
// matches and the text is cut at its first blank.
TEST_F(CommandSplitTest, ProgramAndArgumentsAsTheSystemRunsARunValue) {
  using Words = std::vector<std::string>;
  const struct {
    std::string_view text;
    bool expandable;
    // Among the arguments a backslash is special only before a quote: a\\b keeps both, while three
    // before a quote give one backslash and a literal quote. A doubled quote inside a quoted part
    // gives one quote, so "h""i" is h"i.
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
// The shortcuts in the import test are keyed by this folder, a backslash and the file name, so a
// change here must be made in those keys too.
constexpr const char* kStartup = "C:\\Users\\me\\Startup";

// Leaves the kind at its default, which the import reports as a registry value.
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
  // Built before name is moved from in the next statement; in the other order the path could lose
  // its file name.
  item.text = std::string(kStartup) + "\\" + name;
  item.name = std::move(name);
  return item;
}

TEST(LogonImport, EachItemBecomesAnEntryOrAProblemLine) {
  FakeDesktop system;
  system.files = {{"C:\\Program Files\\App\\app.exe", FileKind::file}};
  system.env = {"ProgramFiles=C:\\Program Files"};
  // The last number is the shortcut's show state: the expected text below has 7 as minimized, 3 as
  // maximized and 1 as no startstate at all. The entry's path is the shortcut itself, so its
  // arguments and working directory are not copied into the entry; the target only supplies
  // procname.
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
  // These are positions in the list above, 2 for Expand and 5 for Plain.lnk, so an item inserted
  // before them would switch off the wrong one. A switched-off item is still imported, as a
  // disabled entry.
  items.items[2].switchedOff = true;
  items.items[5].switchedOff = true;
  items.items.push_back(runValue("Binary", ""));
  // The text is empty as well, but the problem line must give this reason and not that the value
  // is empty.
  items.items.back().unreadable = "not a text value";

  const ImportResult result = importLogonItems(system, items);
  // Unreadable places come first, then the items left out, in list order. Three of the nine items
  // are left out, which leaves six entries.
  EXPECT_EQ(result.problems,
            (std::vector<std::string>{
                "cannot read HKEY_LOCAL_MACHINE\\...\\Run: Access is denied.",
                "left out the value 'Empty' of " + std::string(kUserRun) + ": the value is empty",
                "left out Broken.lnk in the Startup folder C:\\Users\\me\\Startup: shortcut "
                "C:\\Users\\me\\Startup\\Broken.lnk: Unspecified error",
                "left out the value 'Binary' of " + std::string(kUserRun) + ": not a text value",
            }));
  const std::string text = writeConfiguration(result.entries);
  // The whole text is compared, so the order of keys and the spacing count too. A shortcut's entry
  // name loses .lnk, but notes.cmd keeps its extension.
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
      "procname": "notes.cmd",
      "comment": "Imported from notes.cmd in the Startup folder C:\\Users\\me\\Startup"
    }
  ]
}
)");
  Result<Startlets> decoded = decodeStartlets(text);
  ASSERT_TRUE(decoded) << decoded.error().message;
  std::vector<Entry> entries;
  // Only the entry part is compared; the import comment is kept beside the entry, not in it.
  for (const CommentedEntry& item : result.entries) entries.push_back(item.entry);
  EXPECT_EQ(decoded.value().Entries, entries);
}

TEST(LogonImport, StartupApprovedFirstByteOddIsOff) {
  // The explicit length is needed because a plain C string would end at the first zero byte.
  EXPECT_FALSE(switchedOffByApproval(std::string("\x02\0\0\0\0\0\0\0\0\0\0\0", 12)));
  EXPECT_FALSE(switchedOffByApproval(std::string("\x06\0\0\0\0\0\0\0\0\0\0\0", 12)));
  // Only the first byte decides, by its lowest bit: 2 and 6 are on, 3 and 0xff are off, whatever
  // follows. Empty data counts as on.
  EXPECT_TRUE(switchedOffByApproval(std::string("\x03\0\0\0\x10\x20\x30\x40\0\0\0\0", 12)));
  EXPECT_TRUE(switchedOffByApproval(std::string("\xff", 1)));
  EXPECT_FALSE(switchedOffByApproval(""));
}

TEST(ConfigWriter, StringsAreEscapedSoTheDecoderReadsThemBack) {
  // Each pair is the raw text and its JSON literal. Invalid UTF-8 becomes one replacement
  // character per byte: \xff gives one, and the three bytes of a lone surrogate give three. The
  // byte 0x7f is written as it is, unlike the control characters below 0x20.
  const std::pair<std::string, std::string> cases[] = {
      {R"(C:\a "b")", R"("C:\\a \"b\"")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"\xc3\xbc \xce\x94 \xf0\x9f\x98\x80", "\"\xc3\xbc \xce\x94 \xf0\x9f\x98\x80\""},
      {"a\xff"
       "b\xed\xa0\x80",
       "\"a\xef\xbf\xbd"
       "b\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
      {"/</", "\"/</\""},
  };
  for (const auto& [text, literal] : cases) {
    EXPECT_EQ(jsonString(text), literal);
    Entry entry;
    entry.Name = text;
    // The same text serves as name and as comment, so a comment that was not escaped properly
    // would make the decoding fail too.
    Result<Startlets> decoded = decodeStartlets(writeConfiguration({{entry, text}}));
    ASSERT_TRUE(decoded) << decoded.error().message;
    ASSERT_TRUE(decoded.value().Entries);
    // The case with \xff is skipped because replacement characters have taken the place of its
    // bytes, so the name read back differs from the original.
    if (text.find('\xff') == std::string::npos) {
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
  // An empty list that is present is not the same as an absent one: it must be written as [] and
  // come back present.
  full.Procs = std::vector<std::string>{};
  full.ProcsAction = "hide";
  full.Flags = std::vector<std::string>{"a", ""};
  full.Workdir = "C:/w";
  full.Action = "click";
  full.ActionParams = std::vector<std::string>{"1", "-2"};
  // Written as a subtraction because 9223372036854775808 does not fit a signed 64-bit integer, so
  // its negation cannot be spelled directly.
  full.ActionDelay = -9223372036854775807 - 1;
  full.WindowTitle = "t*";
  full.WindowClass = "#32770";
  full.WaitWindow = 100;
  // The largest signed 64-bit value; a number passed through a double on the way would come back
  // rounded.
  full.Watch = 9223372036854775807;
  full.Children = true;
  full.Monitor = 2;
  full.Position = std::vector<std::string>{"1", "2"};
  full.WindowState = "maximized";
  full.StartState = "minimized";
  // The entry names itself here, and decoding must still succeed: this round trip relies on the
  // decoder not rejecting it.
  full.After = std::vector<std::string>{"Full"};
  full.StartDelay = 5;
  full.Computers = std::vector<std::string>{"PC"};
  // The second entry has nothing set, which shows that name and path are written even when empty
  // while the other fields are left out.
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
