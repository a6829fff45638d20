// Window actions for real: the window fixture records what reaches its
// windows (minimise, close request, clicks with screen coordinates).
#include "e2e_harness.hpp"

namespace startlets::e2e {
namespace {

// Handles stay as the text the record gives, so they can be pasted straight into expected messages
// and record lines. Both lists keep the record's order, which lets tests take the first visible
// window as the one placed at 100, 50.
struct FixtureWindows {
  std::string pid;
  std::vector<std::string> visible, invisible;  // handles in decimal
};

// Takes one snapshot of the record and ignores lines of any other kind. A line such as "window
// 1234 w 1" puts 1234 among the visible handles. A last field other than "1", or a missing one,
// puts the handle among the invisible ones.
FixtureWindows readFixture(const std::string& record) {
  FixtureWindows fixture;
  for (const std::string& line : splitLines(readWhole(record))) {
    std::istringstream fields(line);
    std::string kind, handle, word, visible;
    fields >> kind;
    if (kind == "pid") fields >> fixture.pid;
    if (kind == "window") {
      // The third field is read only to step over it; the fourth decides the list.
      fields >> handle >> word >> visible;
      (visible == "1" ? fixture.visible : fixture.invisible).push_back(handle);
    }
  }
  return fixture;
}

// Looks once and does not wait, and the line must match in full, not just by its start. Use it
// only when the line must already be there; otherwise waitForLine is the one to call.
bool recordHas(const std::string& record, const std::string& line) {
  for (const std::string& l : splitLines(readWhole(record))) {
    if (l == line) return true;
  }
  return false;
}

// A running window fixture under a name of its own, ready for actions.
class RunningFixture {
 public:
  // The copy number goes into the record's name only. Copies 1 and 2 of "twin5.exe" run from the
  // same file but write to "twin5.exe-1.txt" and "twin5.exe-2.txt", so their windows are never
  // mixed up.
  RunningFixture(const Scratch& dir, const std::string& name, int copy = 1,
                 const std::string& moreArguments = "")
      : record_(dir / (name + "-" + std::to_string(copy) + ".txt")) {
    const std::string exe = dir / name;
    // A second copy under the same name must reuse the file already there: Windows does not let a
    // running program's file be overwritten.
    if (GetFileAttributesW(widen(exe).c_str()) == INVALID_FILE_ATTRIBUTES) {
      dir.copyOf(windowFixtureExe(), name);
    }
    process_ = startProgram(exe, "--record \"" + record_ + "\" --lifetime 30000 " + moreArguments,
                            dir.path(), environmentBlock({}));
    // The windows are read only after "ready", and never again, so windows() is the state before
    // startlets runs. This is an EXPECT because googletest's ASSERT macros cannot be used in a
    // constructor; after a failed wait the lists hold whatever the record had by then.
    EXPECT_TRUE(waitForLine(record_, "ready")) << readWhole(record_);
    windows_ = readFixture(record_);
  }
  // The body runs before the members are destroyed, so the handle is still open here. Tests
  // declare the Scratch first, which makes the fixture end before its folder goes out of scope.
  ~RunningFixture() { TerminateProcess(process_.get(), 0); }
  const std::string& record() const { return record_; }
  const FixtureWindows& windows() const { return windows_; }

 private:
  std::string record_;
  OwnedHandle process_;
  FixtureWindows windows_;
};

// The tick count keeps a procname from matching programs of other tests or earlier runs. It counts
// milliseconds, so two calls close together can return the same name for the same stem; a test
// that needs two different programs must use two stems.
std::string uniqueName(const std::string& stem) {
  return stem + std::to_string(GetTickCount()) + ".exe";
}

// Describes a program that is already running: the file name serves as both the end of the path
// and the procname. `extra` is pasted in unchecked, so it must be one or more complete JSON
// members without a comma at either end, such as "action":"hide". Forward slashes spare the path
// any JSON escaping.
std::string adoptingEntry(const Scratch& dir, const std::string& name, const std::string& extra) {
  return R"({"entries":[{"name":"W","path":")" + forwardSlashes(dir / name) + R"(","procname":")" +
         name + "\"," + extra + "}]}";
}

// The one window-fixture test in which startlets starts the fixture itself, passing the record's
// path through the entry's flags. The other tests start it first and let startlets find it.
TEST(WindowsE2e, LaunchedProgramGetsVisibleWindowsMinimisedAndInvisibleOnesLeftAlone) {
  Scratch dir;
  const std::string name = uniqueName("hide");
  const std::string exe = dir.copyOf(windowFixtureExe(), name);
  const std::string record = dir / "hide.txt";
  writeWhole(dir / "startlets.json",
             R"({"entries":[{"name":"H","path":")" + forwardSlashes(exe) + R"(","procname":")" +
                 name + R"(","flags":["--record",")" + forwardSlashes(record) +
                 R"(","--lifetime","20000"],"action":"hide","actiondelay":3000}]})");
  Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  // Read after the run, since the fixture, and with it the record, does not exist before.
  const FixtureWindows windows = readFixture(record);
  // Two visible windows are the fixture's default. Without this check an empty list would let the
  // loops below pass without testing anything.
  ASSERT_EQ(windows.visible.size(), 2u) << readWhole(record);
  // The minimise request does not wait for the program: it lands soon after.
  for (const std::string& handle : windows.visible) {
    EXPECT_TRUE(waitForLine(record, "minimized " + handle, 5000)) << readWhole(record);
  }
  for (const std::string& handle : windows.invisible) {
    EXPECT_TRUE(hasMessage(run.out, kY + "Window " + handle + " hidden, nothing to hide" + kR))
        << run.out;
  }
  EXPECT_TRUE(hasMessage(run.out, kG + "Hiding windows for process: " + windows.pid + kR));
  EXPECT_TRUE(hasMessage(run.out, "Getting windows for process: " + windows.pid));
  EXPECT_NE(run.log.find("Getting windows for process: " + windows.pid), std::string::npos);
  // The entry has no `procs`, so no scan may be announced. An empty `procs` list is a different
  // case, tested at the end.
  EXPECT_EQ(run.out.find("Scanning for additional procs"), std::string::npos);
  // The window list names every window of the process, the fixture's among them.
  bool found = false;
  for (const std::string& m : messages(run.out)) {
    // rfind with position 0 tests only the start of the message. The ": [" after the pid keeps pid
    // 12 from matching a message about pid 123.
    if (m.rfind("Windows for process " + windows.pid + ": [", 0) == 0) {
      found = true;
      for (const auto& h : windows.visible) EXPECT_NE(m.find(h), std::string::npos) << m;
      for (const auto& h : windows.invisible) EXPECT_NE(m.find(h), std::string::npos) << m;
    }
  }
  EXPECT_TRUE(found) << run.out;
}

TEST(WindowsE2e, HideEndsEvenWhenTheProgramNoLongerHandlesMessages) {
  Scratch dir;
  const std::string name = uniqueName("hung");
  RunningFixture fixture(dir, name, 1, "--hang-after-ready 0");
  // startlets may start only once the fixture has stopped handling messages. Started earlier, it
  // could minimise windows that still answer, and the test would prove nothing.
  ASSERT_TRUE(waitForLine(fixture.record(), "hang"));
  writeWhole(dir / "startlets.json", adoptingEntry(dir, name, R"("action":"hide")"));
  // A minimise that waits for the program never returns: the run is then
  // stopped after 60 s and the test fails.
  Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  // Only startlets' own output is checked for the hide. No "minimized" line is awaited, because a
  // program that handles no messages cannot record one.
  EXPECT_TRUE(hasMessage(run.out, kG + "Hiding windows for process: " + fixture.windows().pid + kR))
      << run.out;
  for (const std::string& handle : fixture.windows().invisible) {
    EXPECT_TRUE(hasMessage(run.out, kY + "Window " + handle + " hidden, nothing to hide" + kR))
        << run.out;
  }
}

TEST(WindowsE2e, CloseRequestReachesEveryVisibleWindow) {
  Scratch dir;
  const std::string name = uniqueName("close");
  RunningFixture fixture(dir, name);
  writeWhole(dir / "startlets.json", adoptingEntry(dir, name, R"("action":"close")"));
  Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  for (const std::string& handle : fixture.windows().visible) {
    // Waits for the line, as the request may reach the record only after startlets has ended.
    EXPECT_TRUE(waitForLine(fixture.record(), "close " + handle, 5000))
        << readWhole(fixture.record());
  }
  for (const std::string& handle : fixture.windows().invisible) {
    EXPECT_TRUE(hasMessage(run.out, kY + "Window " + handle + " closed, nothing to close" + kR));
  }
}

// The offset counts from the corner of the whole window, frame included: 100 + 30 and 50 + 120
// give 130, 170 for the first window, 600 + 30 and 80 + 120 give 630, 200 for the second. The
// third parameter must change nothing.
TEST(WindowsE2e, ClickLandsAtOuterTopLeftPlusOffset) {
  Scratch dir;
  const std::string name = uniqueName("click");
  RunningFixture fixture(dir, name);
  writeWhole(dir / "startlets.json",
             adoptingEntry(dir, name, R"("action":"click","actionparams":["30","120","ignored"])"));
  Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(fixture.windows().visible.size(), 2u);
  const std::string& first = fixture.windows().visible[0];   // outer rect starts at 100, 50
  const std::string& second = fixture.windows().visible[1];  // outer rect starts at 600, 80
  EXPECT_TRUE(hasMessage(run.out, "Window rect: {Left:100 Top:50 Right:500 Bottom:350}"))
      << run.out;
  EXPECT_TRUE(hasMessage(run.out, "Clicking window " + first + " at 130, 170"));
  EXPECT_TRUE(hasMessage(run.out, "Clicking window " + second + " at 630, 200"));
  // Looked up without waiting: the clicks must be in the record by the time startlets has ended.
  EXPECT_TRUE(recordHas(fixture.record(), "lbuttondown " + first + " screen 130 170"))
      << readWhole(fixture.record());
  EXPECT_TRUE(recordHas(fixture.record(), "lbuttonup " + first + " screen 130 170"));
  EXPECT_TRUE(recordHas(fixture.record(), "lbuttondown " + second + " screen 630 200"));
  EXPECT_TRUE(recordHas(fixture.record(), "lbuttonup " + second + " screen 630 200"));
  for (const std::string& handle : fixture.windows().invisible) {
    EXPECT_TRUE(hasMessage(run.out, kY + "Window " + handle + " hidden, nothing to click" + kR));
  }
}

TEST(WindowsE2e, ClickPressesNothingWhereATopmostWindowOfAnotherProgramCoversThePosition) {
  Scratch dir;
  const std::string name = uniqueName("covered");
  RunningFixture fixture(dir, name);
  // Another program's window that stays on top, over window 1 of the first.
  const std::string coverName = uniqueName("cover");
  // The later arguments replace the fixture's defaults: one visible window, none invisible. The
  // title "Cover" shows up as 'Cover 1' in the error expected below.
  RunningFixture cover(dir, coverName, 1, "--visible 1 --invisible 0 --topmost 1 --title Cover");
  ASSERT_EQ(cover.windows().visible.size(), 1u);
  writeWhole(dir / "startlets.json",
             adoptingEntry(dir, name, R"("action":"click","actionparams":["30","120"])"));
  Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 4) << run.out;
  const std::string& first = fixture.windows().visible.at(0);
  const std::string& second = fixture.windows().visible.at(1);
  // The whole list is compared, so this must be the only error: the refusal for window 1 may not
  // stop window 2 or make it fail.
  EXPECT_EQ(messages(run.err),
            std::vector<std::string>{"Error clicking window " + first + ": window " +
                                     cover.windows().visible[0] + " 'Cover 1' (" + coverName +
                                     ") covers the position 130, 170; nothing clicked"})
      << run.err;
  // Window 2, uncovered, is clicked after window 1: once its click has
  // arrived, a click pressed over window 1 would have arrived too.
  EXPECT_TRUE(waitForLine(fixture.record(), "lbuttonup " + second + " screen 630 200"))
      << readWhole(fixture.record());
  EXPECT_TRUE(linesStartingWith(readWhole(cover.record()), "lbutton").empty())
      << readWhole(cover.record());
  // Narrowed to window 1's handle, because window 2's click is rightly in the same record.
  EXPECT_TRUE(linesStartingWith(readWhole(fixture.record()), "lbuttondown " + first).empty())
      << readWhole(fixture.record());
}

// The push button of a fixture started with --button: its handle and its
// outer rectangle's top-left corner on the screen.
struct FixtureButton {
  // An empty handle means that the record had no button line.
  std::string handle, parent;
  int left = 0, top = 0;
};

// Expects "button", the handle, a word, the parent, a word, then left and top. The space after
// "button" in the prefix keeps out lines such as "button-lbuttondown". If there were several
// buttons, the last would win.
FixtureButton readButton(const std::string& record) {
  FixtureButton button;
  for (const std::string& line : linesStartingWith(readWhole(record), "button ")) {
    std::istringstream fields(line);
    std::string word;
    fields >> word >> button.handle >> word >> button.parent >> word >> button.left >> button.top;
  }
  return button;
}

// startlets adds the parameters to the window's corner, so the corner is subtracted from the
// screen position first. With a button at 120, 90 the target is 132, 97 and the parameters are 32
// and 47.
TEST(WindowsE2e, PostclickClicksTheButtonAtThePositionAndLeavesTheCursorWhereItWas) {
  Scratch dir;
  const std::string name = uniqueName("post");
  RunningFixture fixture(dir, name, 1, "--visible 1 --button Press");
  const FixtureButton button = readButton(fixture.record());
  ASSERT_FALSE(button.handle.empty()) << readWhole(fixture.record());
  ASSERT_EQ(button.parent, fixture.windows().visible.at(0));
  // 12, 7 inside the button; window 1's outer corner is at 100, 50.
  const int x = button.left + 12;
  const int y = button.top + 7;
  writeWhole(dir / "startlets.json",
             adoptingEntry(dir, name,
                           R"("action":"postclick","actionparams":[")" + std::to_string(x - 100) +
                               R"(",")" + std::to_string(y - 50) + R"("])"));
  ASSERT_TRUE(SetCursorPos(3, 4));
  // The position is read back and compared later, so the test does not depend on the cursor
  // landing at exactly 3, 4.
  POINT before{};
  ASSERT_TRUE(GetCursorPos(&before));
  Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(hasMessage(run.out, "Posted a click to window " + button.parent + " at " +
                                      std::to_string(x) + ", " + std::to_string(y) +
                                      ", to its child window " + button.handle +
                                      " 'Press' (class 'Button') at 12, 7"))
      << run.out;
  // Waiting for "clicked" comes first: a button reports a click only after it has received both
  // press and release, so those two can then be looked up without waiting.
  EXPECT_TRUE(waitForLine(fixture.record(), "clicked " + button.handle))
      << readWhole(fixture.record());
  EXPECT_TRUE(recordHas(fixture.record(), "button-lbuttondown " + button.handle + " client 12 7"));
  EXPECT_TRUE(recordHas(fixture.record(), "button-lbuttonup " + button.handle + " client 12 7"));
  POINT after{};
  ASSERT_TRUE(GetCursorPos(&after));
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
  // This line belongs to the "click" action, which uses the real cursor; it must not appear here.
  EXPECT_EQ(run.out.find("Clicking window"), std::string::npos) << run.out;
}

TEST(WindowsE2e, AProcessListedTwiceIsClickedOnce) {
  Scratch dir;
  const std::string name = uniqueName("twice");
  RunningFixture fixture(dir, name, 1, "--visible 1");
  // `procname` and `procs` name the same program.
  writeWhole(
      dir / "startlets.json",
      adoptingEntry(dir, name,
                    R"("action":"click","actionparams":["30","120"],"procs":[")" + name + R"("])"));
  Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(fixture.windows().visible.size(), 1u);
  const std::string& window = fixture.windows().visible[0];  // outer rect starts at 100, 50
  // A click of the test's own, once startlets has ended, comes after
  // whatever startlets clicked: once it is recorded, so is everything before.
  SetCursorPos(130, 250);
  // Without a move flag the zeros are no position: press and release happen where SetCursorPos has
  // just put the cursor. At y 250 instead of 170, this click is not counted below.
  mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
  mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
  ASSERT_TRUE(waitForLine(fixture.record(), "lbuttonup " + window + " screen 130 250"))
      << readWhole(fixture.record());
  int clicks = 0;
  for (const std::string& line : splitLines(readWhole(fixture.record()))) {
    clicks += line == "lbuttondown " + window + " screen 130 170";
  }
  EXPECT_EQ(clicks, 1) << readWhole(fixture.record());
  // The scan meets the entry's own process again, but one already listed is not additional.
  EXPECT_TRUE(hasMessage(run.out, "Found 0 additional procs")) << run.out;
}

TEST(WindowsE2e, AnEntryWithoutAnActionMinimisesItsProgramThroughProcs) {
  Scratch dir;
  const std::string name = uniqueName("ownprocs");
  RunningFixture fixture(dir, name);
  // No action of its own; `procs` names the entry's own program with "hide".
  writeWhole(dir / "startlets.json",
             adoptingEntry(dir, name, R"("procs":[")" + name + R"("],"procsaction":"hide")"));
  Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string& pid = fixture.windows().pid;
  // Unlike in the test before, the entry has no action, and its own program found through `procs`
  // counts as 1. "Nothing to do" is for the entry itself, the hide comes from `procsaction`.
  EXPECT_TRUE(hasMessage(run.out, "Found 1 additional procs")) << run.out;
  EXPECT_TRUE(hasMessage(run.out, kG + "Nothing to do" + kR)) << run.out;
  EXPECT_TRUE(hasMessage(run.out, kG + "Hiding windows for process: " + pid + kR)) << run.out;
  ASSERT_FALSE(fixture.windows().visible.empty());
  for (const std::string& handle : fixture.windows().visible) {
    EXPECT_TRUE(waitForLine(fixture.record(), "minimized " + handle, 5000))
        << readWhole(fixture.record());
  }
}

// Both offsets are chosen to wrap. For y, 4294967346 is 2^32 + 50, and adding the corner's 50
// would leave 100. The wrapped point 200, 100 lies inside window 1, so a sum cut to 32 bits would
// really click there.
TEST(WindowsE2e, ClickBeyondThe32BitScreenIsRefusedNotWrappedIntoTheWindow) {
  Scratch dir;
  const std::string name = uniqueName("far");
  RunningFixture fixture(dir, name);
  // 4294967396 + 100 wraps to 100 + 100 in 32 bits: inside window 1.
  writeWhole(
      dir / "startlets.json",
      adoptingEntry(dir, name, R"("action":"click","actionparams":["4294967396","4294967346"])"));
  Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 4) << run.out;
  const std::string& first = fixture.windows().visible.at(0);
  // Searched for within the error output, not compared with all of it, so errors about other
  // windows do not matter here.
  EXPECT_NE(run.err.find("Error clicking window " + first +
                         ": offset 4294967396, 4294967346 from the window's corner at 100, 50 is "
                         "outside the screen's 32-bit coordinates; nothing clicked"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.out.find("Clicking window " + first + " at"), std::string::npos) << run.out;
  // Once the window has answered a ping, a click pressed before it would be in the record.
  ASSERT_TRUE(pingAndWait(fixture.record(), first));
  // No handle in the prefix: no window of the fixture may have been pressed.
  EXPECT_TRUE(linesStartingWith(readWhole(fixture.record()), "lbuttondown").empty());
}

TEST(WindowsE2e, BadClickParametersStopBeforeAnyWindowIsListed) {
  // One parameter too few, an x that is no number, and a y too large even for 64 bits, whose
  // maximum is 9223372036854775807. The first text is only the start of its message, which is why
  // the check below searches instead of comparing.
  const std::pair<std::string, std::string> cases[] = {
      {R"(["5"])", "Not enough action params for click: &{{W "},
      {R"(["abc","1"])", "Error converting x to int: parsing \"abc\": invalid syntax"},
      {R"(["1","99999999999999999999"])",
       "Error converting y to int: parsing \"99999999999999999999\": value out of range"},
  };
  Scratch dir;
  const std::string name = uniqueName("badclick");
  RunningFixture fixture(dir, name);
  // One fixture serves all cases, since none of them may touch its windows; the record is checked
  // once after the last.
  for (const auto& [params, error] : cases) {
    writeWhole(dir / "startlets.json",
               adoptingEntry(dir, name, R"("action":"click","actionparams":)" + params));
    Output run = runStartlets(dir.path());
    EXPECT_EQ(run.status, 4) << params;
    const auto errors = splitLines(run.err);
    ASSERT_EQ(errors.size(), 1u) << run.err;
    EXPECT_NE(errors[0].find(": " + error), std::string::npos) << errors[0];
    // The parameters must be rejected before the windows are even looked up.
    EXPECT_EQ(run.out.find("Getting windows"), std::string::npos) << params;
  }
  EXPECT_EQ(linesStartingWith(readWhole(fixture.record()), "lbutton").size(), 0u);
}

// A leading plus sign is accepted as part of the number: 100 + 5 and 50 + 40 give 105, 90.
TEST(WindowsE2e, SignedClickParametersPassThrough) {
  Scratch dir;
  const std::string name = uniqueName("signed");
  RunningFixture fixture(dir, name);
  writeWhole(dir / "startlets.json",
             adoptingEntry(dir, name, R"("action":"click","actionparams":["+5","+40"])"));
  Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string& first = fixture.windows().visible[0];
  EXPECT_TRUE(hasMessage(run.out, "Clicking window " + first + " at 105, 90")) << run.out;
  EXPECT_TRUE(waitForLine(fixture.record(), "lbuttonup " + first + " screen 105 90"))
      << readWhole(fixture.record());
}

// The entry's own program is a console probe, and the windows belong to two copies of another
// program named in `procs`. There is no `procsaction`, so the entry's "close" must reach both.
TEST(WindowsE2e, ProcsFindsEveryRunningCopyAndFallsBackToTheEntryAction) {
  Scratch dir;
  const std::string twin = uniqueName("twin");
  RunningFixture first(dir, twin, 1);
  RunningFixture second(dir, twin, 2);
  const std::string probe = dir.copyOf(consoleProbeExe(), uniqueName("owner"));
  writeWhole(dir / "startlets.json", R"({"entries":[{"name":"P","path":")" + forwardSlashes(probe) +
                                         R"(","action":"close","procs":[")" + twin +
                                         R"("],"actiondelay":500}]})");
  Output run = runStartlets(dir.path(), {"PROBE_RECORD=" + (dir / "probe.txt")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(hasMessage(run.out, "Scanning for additional procs"));
  EXPECT_TRUE(hasMessage(run.out, "Found 2 additional procs")) << run.out;
  for (const RunningFixture* fixture : {&first, &second}) {
    for (const std::string& handle : fixture->windows().visible) {
      EXPECT_TRUE(waitForLine(fixture->record(), "close " + handle, 5000));
    }
  }
}

// The probe lingers for 3000 ms, well past the entry's `actiondelay` of 500, so that it is still
// running when its windows are listed.
TEST(WindowsE2e, ProcessWithoutWindowsListsNoneAndEmptyProcsStillRescans) {
  Scratch dir;
  const std::string probe = dir.copyOf(consoleProbeExe(), uniqueName("bare"));
  writeWhole(dir / "startlets.json", R"({"entries":[{"name":"N","path":")" + forwardSlashes(probe) +
                                         R"(","action":"hide","procs":[],"actiondelay":500}]})");
  Output run =
      runStartlets(dir.path(), {"PROBE_RECORD=" + (dir / "probe.txt"), "PROBE_LINGER_MS=3000"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(hasMessage(run.out, "Found 0 additional procs"));
  // The probe may still be writing its record when startlets ends: its
  // first line is whole once a later one is there.
  ASSERT_TRUE(waitForLine(dir / "probe.txt", "done")) << readWhole(dir / "probe.txt");
  const std::string record = readWhole(dir / "probe.txt");
  ASSERT_EQ(record.rfind("pid ", 0), 0u) << record;
  // For "pid 1234" the line break is at index 8, so 8 - 4 = 4 characters are taken from index 4:
  // "1234".
  const std::string pid = record.substr(4, record.find('\n') - 4);
  EXPECT_TRUE(hasMessage(run.out, "Windows for process " + pid + ": []")) << run.out;
}

}  // namespace
}  // namespace startlets::e2e
