// The keys of a resident startlets as a run sees them, for real: a malformed
// "hotkey", "settle" or layout stops the run at start-up; --check says which
// layout applies; --windows prints the monitors as a layout's conditions;
// and a run places a window by the layout that holds. The conditions are
// read from the system here, so the tests hold on a bed of any monitors.
#include <algorithm>

#include "e2e_harness.hpp"
#include "startlets/text/format.hpp"

namespace startlets::e2e {
namespace {

// The tick count tells one test process from the next and the counter tells calls within a process
// apart, so "stop" becomes something like "stop81234_1.exe". The tests search the process list and
// match "procname" by this name, so a program left over from another test must not share it.
std::string programName(const std::string& stem) {
  static int counter = 0;
  return stem + std::to_string(GetTickCount()) + "_" + std::to_string(++counter) + ".exe";
}

// The monitors as the system counts them, in the words of a layout.
struct MonitorsNow {
  // Both members are read when the object is made. The condition and the words taken from one
  // object therefore describe the same moment.
  int count = GetSystemMetrics(SM_CMONITORS);
  std::string primary = std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "x" +
                        std::to_string(GetSystemMetrics(SM_CYSCREEN));

  // Returns bare JSON members without braces, to be put inside a layout object or compared with a
  // printed line. One 1280x1024 screen gives "monitors": 1, "primary": "1280x1024".
  std::string condition() const {
    return "\"monitors\": " + std::to_string(count) + ", \"primary\": \"" + primary + "\"";
  }
  // The form --check prints, with the singular for exactly one: "1 monitor, primary 1280x1024",
  // but "2 monitors, primary 1280x1024".
  std::string words() const {
    return std::to_string(count) + (count == 1 ? " monitor" : " monitors") + ", primary " + primary;
  }
};

// A configuration of one entry "L" for the program `exe`, with `keys`.
std::string oneEntry(const std::string& exe, const std::string& keys,
                     const std::string& topLevel = "") {
  // `topLevel` goes straight before "entries", so it must be empty or end with a comma, while
  // `keys` must hold at least one member and no trailing comma. The path gets forward slashes
  // because a backslash would begin a JSON escape. The file name is cut after the last backslash,
  // so `exe` has to come in with backslashes.
  return "{" + topLevel + R"("entries":[{"name":"L","path":")" + forwardSlashes(exe) +
         R"(","procname":")" + exe.substr(exe.find_last_of('\\') + 1) + "\"," + keys + "}]}";
}

TEST(LayoutsE2e, AMalformedHotKeySettleOrLayoutStopsTheRunNamingTheKey) {
  Scratch dir;
  const std::string exe = dir.copyOf(windowFixtureExe(), programName("stop"));
  // Both hotkey errors end with this same text; only the part before it says what is wrong with
  // the value.
  const std::string hotKeyRule =
      " (one or more of Ctrl, Alt, Shift and Win, then a key A-Z, 0-9 or F1-F24, joined by '+', "
      "as in \"Ctrl+Alt+L\")";
  // Each case breaks one key and leaves the rest valid, so just one error can be due. In the last
  // case the first layout is sound, which shows that the error counts layouts from 1 and names the
  // one at fault.
  const struct {
    std::string topLevel, keys, error;
  } cases[] = {
      {R"("hotkey":"Ctrl+Alt",)", R"("action":"")",
       "Error checking hotkey: 'Ctrl+Alt' ends with a modifier, not a key" + hotKeyRule},
      {R"("hotkey":"Hyper+L",)", R"("action":"")",
       "Error checking hotkey: 'Hyper+L' has 'Hyper', which is no modifier" + hotKeyRule},
      {R"("settle":-5,)", R"("action":"")",
       "Error checking settle: -5 is not a number of milliseconds from 0 to 600000"},
      {"", R"("layouts":[{"primary":"wide","monitor":1}])",
       "Error checking entry 1 'L': layout 1: primary: 'wide' is not a size in pixels such as "
       "\"1920x1080\""},
      {"", R"("layouts":[{"monitors":1,"monitor":1},{"monitor":1}])",
       "Error checking entry 1 'L': layout 2: gives no condition (\"monitors\" or \"primary\")"},
  };
  for (const auto& c : cases) {
    writeWhole(dir / "startlets.json", oneEntry(exe, c.keys, c.topLevel));
    // Empty arguments make a real run. It has to refuse the configuration with the same status and
    // the same single line as --check.
    for (const std::string arguments : {"", "--check"}) {
      const Output run = runStartlets(dir.path(), {}, {}, arguments);
      EXPECT_EQ(run.status, 3) << arguments << " " << c.keys << run.out << run.err;
      const auto errors = splitLines(run.err);
      // Fatal, because the lines below index the first error.
      ASSERT_EQ(errors.size(), 1u) << arguments << " " << run.err;
      EXPECT_EQ(errors[0].rfind(kError, 0), 0u) << errors[0];
      EXPECT_EQ(messageOf(errors[0]), c.error) << arguments;
    }
    // The path itself is valid, so only the refusal keeps the fixture from being started.
    EXPECT_TRUE(processesNamed(exe.substr(exe.find_last_of('\\') + 1)).empty());
  }
}

TEST(LayoutsE2e, WindowsPrintsTheMonitorsAsTheConditionsOfALayout) {
  Scratch dir;
  const Output run = runStartlets(dir.path(), {}, {}, "--windows nothing*");
  EXPECT_EQ(run.status, 0) << run.err;
  const auto lines = run.outLines();
  // The whole line is compared, its two leading spaces included, so the printed text must be
  // usable in a layout as it stands.
  const auto found = std::find(lines.begin(), lines.end(),
                               "  As the conditions of a layout: " + MonitorsNow().condition());
  ASSERT_NE(found, lines.end()) << run.out;
  // Right after the monitors, before the windows.
  EXPECT_EQ(*(found + 1), "Visible top-level windows of programs named 'nothing*':") << run.out;
}

TEST(LayoutsE2e, CheckSaysWhichLayoutAppliesNowAndWhy) {
  Scratch dir;
  const std::string exe = dir.copyOf(windowFixtureExe(), programName("check"));
  const MonitorsNow now;
  // Layout 1 asks for one monitor more than there are, so on a bed with one monitor it wants 2 and
  // fails. Layout 2 repeats the present conditions and names no monitor, hence "on the monitor
  // each is on" in the expected text.
  const std::string layouts = R"("layouts":[{"monitors":)" + std::to_string(now.count + 1) +
                              R"(,"monitor":2},{)" + now.condition() +
                              R"(,"windowstate":"maximized"}])";
  writeWhole(dir / "startlets.json", oneEntry(exe, layouts));
  Output run = runStartlets(dir.path(), {}, {}, "--check");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("    layout 2 applies: " + now.words() +
                         "\n    place windows: on the monitor each is on; then maximized\n"),
            std::string::npos)
      << run.out;

  // No real primary screen measures 1x1, so the only layout fails and the entry's own "normal" has
  // to show up in the placement.
  writeWhole(dir / "startlets.json",
             oneEntry(exe, R"("windowstate":"normal","layouts":[{"primary":"1x1","monitor":1}])"));
  run = runStartlets(dir.path(), {}, {}, "--check");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("    no layout applies (" + now.words() +
                         "); the entry's own placement\n"
                         "    place windows: on the monitor each is on; then normal\n"),
            std::string::npos)
      << run.out;
}

TEST(LayoutsE2e, ARunPlacesTheWindowByTheLayoutWhoseConditionsHold) {
  Scratch dir;
  const std::string name = programName("layout");
  const std::string record = dir / (name + ".txt");
  const std::string exe = dir.copyOf(windowFixtureExe(), name);
  // The test starts the fixture itself, so the window and its handle are known before the run that
  // is to place it.
  OwnedHandle fixture =
      startProgram(exe, "--record \"" + record + "\" --lifetime 30000 --visible 1", dir.path(),
                   environmentBlock({}));
  ASSERT_TRUE(waitForLine(record, "ready")) << readWhole(record);
  const auto windows = linesStartingWith(readWhole(record), "window ");
  ASSERT_FALSE(windows.empty()) << readWhole(record);
  // The prefix "window " is 7 characters long and the handle reaches to the next space: "window
  // 65568 ..." gives "65568". It is kept as text because the log message is expected to show it in
  // the same form.
  const std::string handle = windows[0].substr(7, windows[0].find(' ', 7) - 7);
  const HWND window = reinterpret_cast<HWND>(std::stoull(handle));

  // The first layout cannot hold, the second does; the entry's own keys
  // would put the window elsewhere.
  const MonitorsNow now;
  // The three positions all differ, so the final rectangle tells which one was used: 0,0 for the
  // entry's own, 40,40 for layout 1 and 30,20 for layout 2.
  writeWhole(
      dir / "startlets.json", oneEntry(exe,
                                       R"("action":"","position":["0","0","300","200"],"layouts":[
                 {"monitors":)" + std::to_string(now.count + 1) +
                                           R"(,"monitor":1,"position":["40","40","300","200"]},
                 {)" + now.condition() + R"(,"monitor":1,"position":["30","20","450","350"]}])"));
  const Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // A position is left, top, width and height, counted from the corner of the work area, while a
  // RECT holds edges: 30 + 450 = 480 and 20 + 350 = 370. SPI_GETWORKAREA reports the primary
  // monitor, which is taken to be monitor 1 here.
  const RECT expected{work.left + 30, work.top + 20, work.left + 480, work.top + 370};
  const std::string rect =
      rectFieldsText(expected.left, expected.top, expected.right, expected.bottom);
  // How it got there (Wine refuses the placement call) may follow the state.
  const std::string placed = "Placed window " + handle + " on monitor 1 at " + rect + ", normal";
  const auto said = messages(run.out);
  EXPECT_TRUE(std::any_of(said.begin(), said.end(), [&](const std::string& m) {
    return m.rfind(placed, 0) == 0;
  })) << run.out;
  // The log shows only what the run says it did, so the system is asked where the window really
  // is.
  RECT is{};
  GetWindowRect(window, &is);
  EXPECT_EQ(rectFieldsText(is.left, is.top, is.right, is.bottom), rect);
  // Closing a process handle does not end the process, so the fixture is ended explicitly.
  TerminateProcess(fixture.get(), 0);
}

}  // namespace
}  // namespace startlets::e2e
