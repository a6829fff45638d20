// --windows and --capture against the in-memory desktop: what is listed and
// left out, the monitor and position of each window, and a captured
// configuration that the decoder and the start-up checks accept.
#include <gtest/gtest.h>

#include <algorithm>

#include "fake_desktop.hpp"
#include "startlets/config/decode.hpp"
#include "startlets/launch/command_line.hpp"
#include "startlets/launch/launch_plan.hpp"
#include "startlets/commands/desktop_listing.hpp"
#include "startlets/run/entry_plan.hpp"
#include "startlets/run/driver.hpp"

namespace startlets::testing {
namespace {

// Runs windowsListing and captureConfiguration against one fake desktop and compares their text
// closely, so a change of wording, order or indent fails here. SetUp fills the desktop before each
// fixture test, and a test then replaces the parts it needs, such as windows, image paths or
// command lines, before it calls the code. Captured text goes on to decodeStartlets, and in places
// to planEntries or planLaunch, so it must be readable as well as exact. The last test uses no
// desktop and holds splitCommandLine to what buildCommandLine writes.
class DesktopListing : public ::testing::Test {
 protected:
  FakeDesktop desktop;
  void SetUp() override {
    // The secondary monitor comes first on purpose: the expected output numbers the primary one 1
    // and this one 2, so numbers taken straight from the order of this list would fail the tests.
    desktop.monitorList = {{{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, false, 144},
                           {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true, 96}};
    // Two processes run editor.exe, 20 and 21. The capture must merge them into one entry although
    // their process ids differ.
    desktop.processes = {processEntry(4, 0, u"System"),      processEntry(10, 4, u"explorer.exe"),
                         processEntry(20, 4, u"editor.exe"), processEntry(21, 4, u"editor.exe"),
                         processEntry(30, 4, u"chat.exe"),   processEntry(40, 4, u"startlets.exe")};
    // Must equal the process id of window 400 below. The capture leaves that window out as its
    // own, while the listing still shows it.
    desktop.ownPid = 40;
    // The order matters twice: the listing prints the windows in this order, and the lines below
    // reach windows by index (1 is window 200, 2 is 201, 5 is 300), so a window inserted in the
    // middle shifts them.
    desktop.windows = {
        {100, 10, true, {0, 1040, 1920, 1080}, "", "Shell_TrayWnd"},
        {200, 20, true, {100, 50, 900, 650}, "notes.txt - Editor", "EditorMain"},
        {201, 20, true, {300, 300, 500, 400}, "Find", "#32770"},  // owned by 200
        {202, 21, true, {1950, 10, 3150, 1010}, "big.txt - Editor", "EditorMain"},
        {203, 20, false, {0, 0, 10, 10}, "hidden", "EditorMain"},
        {300, 30, true, {2000, 100, 2400, 700}, "Chat", "ChatWindow"},
        {400, 40, true, {10, 10, 600, 400}, "startlets", "ConsoleWindowClass"},
    };
    desktop.windows[2].ownerWindow = 200;
    // The chat window is maximised on monitor 2 (its normal rectangle there).
    desktop.windows[5].maximized = true;
    // Copy the rectangle before the next line overwrites it. The position must come from this
    // normal rectangle, 2000 - 1920 = 80 from the left of monitor 2, while the listing prints the
    // maximized one.
    desktop.windows[5].normalRect = desktop.windows[5].rect;
    desktop.windows[5].rect = Rect{1920, 0, 3200, 1024};
    // Invisible borders of 7 pixels: the position is of the visible frame.
    desktop.windows[1].invisibleBorders = Rect{7, 0, 7, 7};
    // The taskbar window is known as part of the shell by this list; the capture skips it, the
    // listing does not.
    desktop.shellWindowList = {100};
    // Processes 10 and 40 have no path here. A test that wants a window of process 10 captured
    // must add one first.
    desktop.imagePaths = {{20, "C:\\Tools\\Editor\\editor.exe"},
                          {21, "C:\\Tools\\Editor\\editor.exe"},
                          {30, "C:\\Apps\\chat.exe"}};
    desktop.commandLines = {{21, R"("C:\Tools\Editor\editor.exe" --restore "my notes\\" x\"y)"}};
  }
};

TEST_F(DesktopListing, WindowsListsMonitorsAndEveryVisibleWindow) {
  auto listing = windowsListing(desktop, std::nullopt);
  ASSERT_TRUE(listing.ok()) << listing.error().message;
  // Positions are relative to the window's monitor and give left, top, width and height. Window
  // 200 loses its invisible borders: 100 + 7 = 107, 800 - 7 - 7 = 786 wide and 600 - 7 = 593 high.
  // Window 202 starts at 1950 - 1920 = 30 on monitor 2. The raw rectangle is still printed
  // unchanged in front.
  EXPECT_EQ(listing.value(),
            "Monitors, numbered as \"monitor\" counts them:\n"
            "  1: {Left:0 Top:0 Right:1920 Bottom:1080}, work area {Left:0 Top:0 Right:1920 "
            "Bottom:1040}, primary, 96 dpi\n"
            "  2: {Left:1920 Top:0 Right:3200 Bottom:1024}, work area {Left:1920 Top:0 "
            "Right:3200 Bottom:1024}, 144 dpi\n"
            "  As the conditions of a layout: \"monitors\": 2, \"primary\": \"1920x1080\"\n"
            "Visible top-level windows:\n"
            "  Window 100: process 10 explorer.exe, title '', class 'Shell_TrayWnd'\n"
            "      {Left:0 Top:1040 Right:1920 Bottom:1080}, monitor 1, normal, \"position\": "
            "[\"0\", \"1040\", \"1920\", \"40\"]\n"
            "  Window 200: process 20 editor.exe, title 'notes.txt - Editor', class "
            "'EditorMain'\n"
            "      {Left:100 Top:50 Right:900 Bottom:650}, monitor 1, normal, \"position\": "
            "[\"107\", \"50\", \"786\", \"593\"]\n"
            "  Window 201: process 20 editor.exe, title 'Find', class '#32770'\n"
            "      {Left:300 Top:300 Right:500 Bottom:400}, monitor 1, normal, \"position\": "
            "[\"300\", \"300\", \"200\", \"100\"]\n"
            "  Window 202: process 21 editor.exe, title 'big.txt - Editor', class "
            "'EditorMain'\n"
            "      {Left:1950 Top:10 Right:3150 Bottom:1010}, monitor 2, normal, \"position\": "
            "[\"30\", \"10\", \"1200\", \"1000\"]\n"
            "  Window 300: process 30 chat.exe, title 'Chat', class 'ChatWindow'\n"
            "      {Left:1920 Top:0 Right:3200 Bottom:1024}, monitor 2, maximized, \"position\": "
            "[\"80\", \"100\", \"400\", \"600\"]\n"
            "  Window 400: process 40 startlets.exe, title 'startlets', class "
            "'ConsoleWindowClass'\n"
            "      {Left:10 Top:10 Right:600 Bottom:400}, monitor 1, normal, \"position\": "
            "[\"10\", \"10\", \"590\", \"390\"]\n");

  // The filter is a pattern compared with the program's name without regard to case, so CHAT.*
  // finds chat.exe. The heading repeats the pattern as it was given.
  listing = windowsListing(desktop, std::string("CHAT.*"));
  ASSERT_TRUE(listing.ok());
  const std::string& text = listing.value();
  EXPECT_NE(text.find("Visible top-level windows of programs named 'CHAT.*':\n  Window 300:"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Window 200"), std::string::npos) << text;
  // A pattern that matches no program is no error: the listing succeeds and says so in one line.
  EXPECT_NE(windowsListing(desktop, std::string("none")).value().find("  (none)\n"),
            std::string::npos);
}

// The editor has two candidate windows, 200 with about 800 x 600 and 202 with 1200 x 1000. The
// larger one decides the monitor, the position and also the process whose command line becomes the
// flags, here 21.
TEST_F(DesktopListing, CaptureWritesOneEntryPerProgramWithItsLargestWindow) {
  auto capture = captureConfiguration(desktop);
  ASSERT_TRUE(capture.ok()) << capture.error().message;
  // Left out: the taskbar (shell), the owned dialog, the invisible window,
  // startlets' own window. The editor's larger window is on monitor 2, and
  // its process told its command line.
  EXPECT_EQ(capture.value().configuration,
            "{\n"
            "  \"$schema\": \"./startlets.schema.json\",\n"
            "  \"entries\": [\n"
            "    {\n"
            "      \"name\": \"editor\",\n"
            "      \"path\": \"C:/Tools/Editor/editor.exe\",\n"
            "      \"procname\": \"editor.exe\",\n"
            "      \"flags\": [\"--restore\", \"my notes\\\\\", \"x\\\"y\"],\n"
            "      \"monitor\": 2,\n"
            "      \"position\": [\"30\", \"10\", \"1200\", \"1000\"],\n"
            "      \"windowstate\": \"normal\"\n"
            "    },\n"
            "    {\n"
            "      \"name\": \"chat\",\n"
            "      \"path\": \"C:/Apps/chat.exe\",\n"
            "      \"procname\": \"chat.exe\",\n"
            "      \"monitor\": 2,\n"
            "      \"position\": [\"80\", \"100\", \"400\", \"600\"],\n"
            "      \"windowstate\": \"maximized\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
  // Notes carry only what was left out for want of information. Windows skipped by rule, such as
  // the taskbar or a dialog, must not produce one.
  EXPECT_EQ(capture.value().notes, "");

  // What it writes is a configuration that decodes and passes the checks.
  auto decoded = decodeStartlets(capture.value().configuration);
  ASSERT_TRUE(decoded.ok()) << decoded.error().message;
  ASSERT_EQ(decoded.value().Entries->size(), 2u);
  // Decoding alone would accept an entry that a run later refuses, so the entries also go through
  // the planning step.
  const auto plans = planEntries(*decoded.value().Entries, {}, {});
  EXPECT_TRUE(plans.ok()) << plans.error().message;
  // Reading back undoes both layers of escaping, the one of JSON and the one of the command line,
  // and must give the words that process 21 was started with.
  EXPECT_EQ((*decoded.value().Entries)[0].Flags,
            (OptionalList{{"--restore", "my notes\\", "x\"y"}}));
}

// A window of the file manager whose folder the shell tells becomes an
// entry that opens that folder, with the window's title and place; one whose
// folder is not told is captured as any program's window.
TEST_F(DesktopListing, CaptureWritesAFolderWindowAsAnEntryForItsFolder) {
  // Needed for window 112 only: its folder is not told, so it is captured by its program's path,
  // which SetUp leaves unknown for process 10.
  desktop.imagePaths[10] = "C:\\Windows\\explorer.exe";
  // All three windows belong to one process, yet three entries are expected, since folder windows
  // are not merged by program. The title Q* holds a wildcard character, and the entry expected for
  // it has no "windowtitle".
  desktop.windows = {{110, 10, true, {100, 100, 900, 700}, "Projects", "CabinetWClass"},
                     {111, 10, true, {200, 200, 500, 500}, "Q*", "CabinetWClass"},
                     {112, 10, true, {0, 0, 300, 200}, "This PC", "CabinetWClass"}};
  desktop.folderWindows = {{110, "C:\\Users\\me\\Projects\\"}, {111, "D:\\"}};
  auto capture = captureConfiguration(desktop);
  ASSERT_TRUE(capture.ok()) << capture.error().message;
  // The two folder entries have no "procname", while the third, made from the program, has one and
  // is named after explorer.exe without its extension.
  EXPECT_EQ(capture.value().configuration,
            "{\n"
            "  \"$schema\": \"./startlets.schema.json\",\n"
            "  \"entries\": [\n"
            "    {\n"
            "      \"name\": \"Projects\",\n"
            "      \"path\": \"C:/Users/me/Projects/\",\n"
            "      \"windowtitle\": \"Projects\",\n"
            "      \"monitor\": 1,\n"
            "      \"position\": [\"100\", \"100\", \"800\", \"600\"],\n"
            "      \"windowstate\": \"normal\"\n"
            "    },\n"
            "    {\n"
            "      \"name\": \"D:\\\\\",\n"
            "      \"path\": \"D:/\",\n"
            "      \"monitor\": 1,\n"
            "      \"position\": [\"200\", \"200\", \"300\", \"300\"],\n"
            "      \"windowstate\": \"normal\"\n"
            "    },\n"
            "    {\n"
            "      \"name\": \"explorer\",\n"
            "      \"path\": \"C:/Windows/explorer.exe\",\n"
            "      \"procname\": \"explorer.exe\",\n"
            "      \"monitor\": 1,\n"
            "      \"position\": [\"0\", \"0\", \"300\", \"200\"],\n"
            "      \"windowstate\": \"normal\"\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

TEST_F(DesktopListing, CaptureLeavesOutAProgramWhosePathIsUnknownWithANote) {
  // With the path gone the only window left cannot become an entry, which makes this the case of
  // an empty capture as well.
  desktop.imagePaths.erase(30);
  desktop.windows = {{300, 30, true, {2000, 100, 2400, 700}, "Chat", "ChatWindow"}};
  auto capture = captureConfiguration(desktop);
  ASSERT_TRUE(capture.ok());
  EXPECT_EQ(capture.value().configuration,
            "{\n  \"$schema\": \"./startlets.schema.json\",\n  \"entries\": []\n}\n");
  // The note names the program and the process, and ends with a line end so that several notes can
  // follow each other.
  EXPECT_EQ(capture.value().notes,
            "Left out chat.exe (process 30): the system does not tell its program's path\n");
  // An empty list of entries must still be a configuration that decodes.
  EXPECT_TRUE(decodeStartlets(capture.value().configuration).ok());
}

TEST_F(DesktopListing, MonitorsThatCannotBeReadFailTheListingAndTheCapture) {
  // A list without the monitor that failed would number the others wrong.
  desktop.monitorsFailure = "GetMonitorInfoW: Invalid monitor handle.";
  const std::string error = "Error reading the monitors: GetMonitorInfoW: Invalid monitor handle.";
  const auto listing = windowsListing(desktop, std::nullopt);
  ASSERT_FALSE(listing.ok());
  EXPECT_EQ(listing.error().message, error);
  const auto capture = captureConfiguration(desktop);
  ASSERT_FALSE(capture.ok());
  EXPECT_EQ(capture.error().message, error);
}

// Other programs choose their titles and classes: a line end must not fake
// a line of the listing, and an escape sequence must not reach the terminal.
TEST_F(DesktopListing, WindowsShowsControlCharactersOfTitlesAndClassesEscaped) {
  // The title tries to forge a second window line and then to clear the screen. The class adds a
  // tab, the control character U+009B as its two UTF-8 bytes, a backslash and a double quote.
  desktop.windows = {{500,
                      30,
                      true,
                      {2000, 100, 2400, 700},
                      "Chat\n  Window 1: process 1 fake.exe, title 'x'\x1b[2J",
                      "Cls\t\xc2\x9b\\\""}};
  auto listing = windowsListing(desktop, std::nullopt);
  ASSERT_TRUE(listing.ok()) << listing.error().message;
  EXPECT_NE(listing.value().find("  Window 500: process 30 chat.exe, title 'Chat\\n  Window 1: "
                                 "process 1 fake.exe, title 'x'\\u001b[2J', class "
                                 "'Cls\\t\\u009b\\\\\\\"'\n      {Left:2000"),
            std::string::npos)
      << listing.value();
  EXPECT_EQ(listing.value().find('\x1b'), std::string::npos);
  // Four lines for the monitors, one heading and two for the window make 7. A line end let through
  // from the title would make 8.
  EXPECT_EQ(std::count(listing.value().begin(), listing.value().end(), '\n'), 7);
}

// The captured arguments reach the program as it got them: text that
// quoting again would change is kept as "commandline", and a %NAME% in what
// the system passed stays as written ("expand": false).
TEST_F(DesktopListing, CaptureKeepsTheCommandLineAsTheProgramGotIt) {
  // Chat comes first here, so it is also the first entry read back below.
  desktop.windows = {{300, 30, true, {2000, 100, 2400, 700}, "Chat", "ChatWindow"},
                     {200, 20, true, {100, 50, 900, 650}, "Editor", "EditorMain"}};
  desktop.imagePaths[20] = "C:\\Tools\\%EDITOR%\\editor.exe";
  // Splitting and quoting again would move the quotes of /cfg:"C:\My Files\a.ini" to the outside
  // of the word and shrink the two blanks before %TEMP% to one, so this text cannot be kept as
  // flags. The editor's plain -n can.
  desktop.commandLines = {{30, R"("C:\Apps\chat.exe" /cfg:"C:\My Files\a.ini"  %TEMP%)"},
                          {20, R"(C:\Tools\%EDITOR%\editor.exe -n)"}};
  // Both names have values, so an unwanted expansion would show: %TEMP% would become C:\Temp, and
  // the editor's folder would become ed.
  desktop.env = {"TEMP=C:\\Temp", "EDITOR=ed"};
  desktop.files = {{"C:/Apps/chat.exe", FileKind::file},
                   {"C:/Tools/%EDITOR%/editor.exe", FileKind::file}};
  auto capture = captureConfiguration(desktop);
  ASSERT_TRUE(capture.ok()) << capture.error().message;
  auto decoded = decodeStartlets(capture.value().configuration);
  ASSERT_TRUE(decoded.ok()) << decoded.error().message;
  ASSERT_EQ(decoded.value().Entries->size(), 2u) << capture.value().configuration;
  const Entry& chat = (*decoded.value().Entries)[0];
  EXPECT_EQ(chat.Commandline, R"(/cfg:"C:\My Files\a.ini"  %TEMP%)");
  // The arguments are written in one form only: when "commandline" holds the text, there are no
  // flags.
  EXPECT_FALSE(chat.Flags);
  EXPECT_FALSE(chat.Expand);
  EXPECT_EQ(planLaunch(desktop, chat, std::nullopt).launch.commandLine,
            R"(C:/Apps/chat.exe /cfg:"C:\My Files\a.ini"  %TEMP%)");
  const Entry& editor = (*decoded.value().Entries)[1];
  EXPECT_EQ(editor.Flags, (OptionalList{{"-n"}}));
  // Here the percent signs are in the path and not in the arguments; either place is enough to
  // switch expansion off.
  EXPECT_FALSE(editor.Expand);
  EXPECT_EQ(planLaunch(desktop, editor, std::nullopt).launch.commandLine,
            "C:/Tools/%EDITOR%/editor.exe -n");
  EXPECT_NE(capture.value().configuration.find("      \"expand\": false,\n"), std::string::npos);
}

TEST(CommandLineWords, SplitReadsBackWhatTheQuotingWrote) {
  // Chosen for the hard cases of quoting: an empty word, blanks and tabs, quotes, a backslash at
  // the end with and without a blank in the word, and backslashes directly before a quote, which
  // have to be doubled there but not in a\\b.
  const std::vector<std::string> words = {"",           "plain",     "two words",    "tab\there",
                                          "say \"hi\"", "C:\\dir\\", "C:\\my dir\\", "\\\\\"",
                                          "a\\\\b",     "ünï cødé"};
  const std::vector<std::string> split =
      splitCommandLine(buildCommandLine("C:/Program Files/x.exe", words));
  // The program is the first word, hence one more than was put in. The check must stop the test,
  // because the loop below indexes by the number of words.
  ASSERT_EQ(split.size(), words.size() + 1);
  EXPECT_EQ(split[0], "C:/Program Files/x.exe");
  for (std::size_t i = 0; i < words.size(); ++i) EXPECT_EQ(split[i + 1], words[i]) << i;

  // Forms other programs write: a quoted part inside a word, a doubled
  // quote inside quotes, runs of blanks, an unquoted program name.
  EXPECT_EQ(splitCommandLine(R"(app.exe  -o"out dir"\x  "a""b"   )"),
            (std::vector<std::string>{"app.exe", "-oout dir\\x", "a\"b"}));
  // An empty command line still gives one word, the empty program name, and not an empty list.
  EXPECT_EQ(splitCommandLine(""), std::vector<std::string>{""});
}

}  // namespace
}  // namespace startlets::testing
