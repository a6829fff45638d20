// Putting windows in their place, for real: startlets places the window
// fixture's windows, and the test reads where they are with the system's own
// calls. Wine refuses the placement call for another program's window, so
// what runs here is the path that moves the window and then sets its state;
// the placement call itself is tested against the in-memory desktop. The
// test bed has two monitors (a 1280x1024 primary and a 1024x768 second one,
// both at 0, 0); the tests of monitor 2 are skipped on a bed with one.
#include <optional>

#include "e2e_harness.hpp"

namespace startlets::e2e {
namespace {

// Places the windows of real fixture programs through startlets and compares what the log claims
// with what GetWindowRect and IsZoomed report. Rectangles are handled as text in the log's form,
// so one expected string serves both the "Placed window" line and the window itself. A test first
// brings up its Fixture, whose constructor waits for "ready" and collects the handles, then writes
// a config that adopts it by procname, runs startlets and checks. Programs are found by name, so
// unique builds a new one from the tick count and a counter, which differs even for two calls
// within one tick. A ManagedWindows has to be made before the program it names starts.
std::string unique(const std::string& stem) {
  static int counter = 0;
  return stem + std::to_string(GetTickCount()) + "_" + std::to_string(++counter) + ".exe";
}

// A fixture program started by the test (so that startlets adopts it), with
// the handles of its visible windows.
class Fixture {
 public:
  // Starts a copy of the fixture under `name` and reads its handles from the record once "ready"
  // is there. The wait uses EXPECT because a fatal assertion cannot return from a constructor; if
  // it fails, the lists may stay empty and window(0) then throws.
  Fixture(const Scratch& dir, const std::string& name, const std::string& arguments = "")
      : record_(dir / (name + ".txt")) {
    const std::string exe = dir.copyOf(windowFixtureExe(), name);
    process_ = startProgram(exe, "--record \"" + record_ + "\" --lifetime 30000 " + arguments,
                            dir.path(), environmentBlock({}));
    EXPECT_TRUE(waitForLine(record_, "ready")) << readWhole(record_);
    for (const std::string& line : linesStartingWith(readWhole(record_), "window ")) {
      std::istringstream fields(line);
      std::string kind, handle, word, visible;
      // A record line has the form "window HANDLE WORD VISIBLE"; the third field is read only to
      // reach the fourth, and windows whose last field is not 1 are left out.
      fields >> kind >> handle >> word >> visible;
      if (visible == "1") {
        handles_.push_back(handle);
        // The record holds the handle as a decimal number, and a window handle has the same value
        // in every process of the desktop. The text is kept as well, because the log lines are
        // matched against it.
        windows_.push_back(reinterpret_cast<HWND>(std::stoull(handle)));
      }
    }
  }
  // The members are destroyed after this body, so the process handle is still open when it is used
  // here.
  ~Fixture() { TerminateProcess(process_.get(), 0); }
  const std::string& record() const { return record_; }
  HWND window(std::size_t i) const { return windows_.at(i); }
  const std::string& handle(std::size_t i) const { return handles_.at(i); }

 private:
  std::string record_;
  OwnedHandle process_;
  std::vector<HWND> windows_;
  std::vector<std::string> handles_;
};

// The program `exeName` hands its windows to the window manager while this
// lives, as programs do on a desktop that has one (a setting that Wine reads
// per program; the test bed's windows are otherwise unmanaged). The bed has
// no window manager, so Wine then maximises and restores such windows
// itself, and loses a maximise that comes right after a move.
class ManagedWindows {
 public:
  explicit ManagedWindows(const std::string& exeName)
      : key_(L"Software\\Wine\\AppDefaults\\" + widen(exeName)) {
    HKEY driver = nullptr;
    // RegCreateKeyExW also makes the missing parent keys, so the key named after the program comes
    // into being here together with its "X11 Driver" subkey.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (key_ + L"\\X11 Driver").c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &driver, nullptr),
              ERROR_SUCCESS);
    const wchar_t yes[] = L"Y";
    // The size is in bytes and has to include the terminating null of a REG_SZ value; sizeof the
    // array does both, 4 bytes for L"Y".
    EXPECT_EQ(RegSetValueExW(driver, L"Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(yes),
                             sizeof yes),
              ERROR_SUCCESS);
    RegCloseKey(driver);
  }
  // Deletes the program's key with everything under it. The key is named after a unique program,
  // so no other program's setting goes with it.
  ~ManagedWindows() { RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str()); }
  // A copy would delete the key when it is destroyed, while the original still counts on the
  // setting.
  ManagedWindows(const ManagedWindows&) = delete;
  ManagedWindows& operator=(const ManagedWindows&) = delete;

 private:
  std::wstring key_;
};

std::string rectOf(HWND window) {
  // Zeroed first, so a failed call, such as for a window that is gone, gives a rectangle of zeros
  // and not stray values.
  RECT r{};
  GetWindowRect(window, &r);
  return "{Left:" + std::to_string(r.left) + " Top:" + std::to_string(r.top) +
         " Right:" + std::to_string(r.right) + " Bottom:" + std::to_string(r.bottom) + "}";
}

// Waits until the window's outer rectangle is `rect` (the form of the log).
bool waitForRect(HWND window, const std::string& rect, int timeoutMs = 5000) {
  // The window belongs to another process, so a change may show up a little later. With 5000 ms
  // the rectangle is read up to 51 times, at 0, 100 and so on to 5000.
  for (int waited = 0; waited <= timeoutMs; waited += 100) {
    if (rectOf(window) == rect) return true;
    Sleep(100);
  }
  return false;
}

// The same polling for any condition. It may be called many times, so it should only look and
// change nothing.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
  for (int waited = 0; waited <= timeoutMs; waited += 100) {
    if (condition()) return true;
    Sleep(100);
  }
  return false;
}

// `keys` is a piece of raw JSON put after a comma, such as "watch":3000, without braces or a comma
// at its ends; an empty one would leave a trailing comma in the object. The procname makes
// startlets adopt the running copy.
std::string adoptingEntry(const Scratch& dir, const std::string& name, const std::string& keys) {
  return R"({"entries":[{"name":"P","path":")" + forwardSlashes(dir / name) + R"(","procname":")" +
         name + "\"," + keys + "}]}";
}

// The placement line of a window, up to the state (the rest says how).
bool placedLine(const Output& run, const std::string& handle, const std::string& where) {
  // `where` begins with the monitor number, as in "1 at {Left:10 ...}, normal". Only the start of
  // the message is compared, so an empty `where` matches a placement on any monitor.
  const std::string line = "Placed window " + handle + " on monitor " + where;
  for (const std::string& m : messages(run.out)) {
    if (m.rfind(line, 0) == 0) return true;
  }
  return false;
}

int monitorCount() { return GetSystemMetrics(SM_CMONITORS); }

// Sets the window's state from here (another process, as a user would) and
// waits until it holds.
bool setState(HWND window, int command) {
  // ShowWindow returns whether the window was visible before, not whether the command worked, so
  // the state itself is polled. Any command but SW_SHOWMAXIMIZED is waited for as a restore, so a
  // minimise would time out here.
  ShowWindow(window, command);
  return waitFor([&] {
    return command == SW_SHOWMAXIMIZED ? IsZoomed(window) != 0
                                       : !IsZoomed(window) && !IsIconic(window);
  });
}

TEST(PlacementE2e, PixelsAndPercentagesOnThePrimaryMonitor) {
  // The values are left, top, width and height, with percentages of the 1280x1024 monitor. In the
  // second case 50% is 640 wide, so right is 640 + 640 = 1280, and 25% down is 256, so bottom is
  // 256 + 512 = 768. In the third 33.3% of 1280 is 426.24, taken as 426, and -8 + 426 = 418.
  const std::tuple<std::string, std::string> cases[] = {
      {R"("10","20","640","480")", "{Left:10 Top:20 Right:650 Bottom:500}"},
      {R"("50%","25%","50%","50%")", "{Left:640 Top:256 Right:1280 Bottom:768}"},
      {R"("-8","0","33.3%","100%")", "{Left:-8 Top:0 Right:418 Bottom:1024}"},
  };
  Scratch dir;
  for (const auto& [position, rect] : cases) {
    // A new name for each case, so that a fixture still shutting down from the previous case
    // cannot be adopted in its place.
    const std::string name = unique("place");
    Fixture fixture(dir, name);
    writeWhole(
        dir / "startlets.json",
        adoptingEntry(dir, name, R"("monitor":1,"action":"","position":[)" + position + "]"));
    const Output run = runStartlets(dir.path());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // Without --visible the test counts on at least two visible windows, and both have to take the
    // same rectangle.
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_TRUE(placedLine(run, fixture.handle(i), "1 at " + rect + ", normal")) << run.out;
      EXPECT_TRUE(waitForRect(fixture.window(i), rect))
          << position << ": " << rectOf(fixture.window(i));
    }
    DWORD pid = 0;
    GetWindowThreadProcessId(fixture.window(0), &pid);
    EXPECT_TRUE(
        hasMessage(run.out, kG + "Placing windows for process: " + std::to_string(pid) + kR))
        << run.out;
  }
}

TEST(PlacementE2e, StateAfterPositionAndPlacementBeforeTheClick) {
  Scratch dir;
  const std::string name = unique("state");
  Fixture fixture(dir, name, "--visible 1");
  // Position and state together: the rectangle has to become the window's normal one and the
  // maximise has to come on top of it. Maximised, the window does not show its normal rectangle,
  // so the test restores it below to see it.
  writeWhole(dir / "startlets.json",
             adoptingEntry(dir, name,
                           R"("position":["200","100","400","300"],"windowstate":"maximized")"));
  Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(waitFor([&] { return IsZoomed(fixture.window(0)) != 0; })) << run.out;
  // Restored, the window takes the rectangle it was placed at.
  ShowWindow(fixture.window(0), SW_RESTORE);
  EXPECT_TRUE(waitForRect(fixture.window(0), "{Left:200 Top:100 Right:600 Bottom:400}"))
      << rectOf(fixture.window(0));

  // Placed, then clicked: the offset counts from the placed corner.
  writeWhole(dir / "startlets.json",
             adoptingEntry(dir, name,
                           R"("position":["300","200","400","300"],"windowstate":"normal",
                              "action":"click","actionparams":["30","40"])"));
  run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  // The placed corner plus the offset: 300 + 30 = 330 and 200 + 40 = 240. A click made before the
  // placement would count from the old corner.
  EXPECT_TRUE(hasMessage(run.out, "Clicking window " + fixture.handle(0) + " at 330, 240"))
      << run.out;
  // The fixture's own record confirms that the button event reached this window at that screen
  // point, not only that startlets logged a click.
  EXPECT_TRUE(waitForLine(fixture.record(), "lbuttonup " + fixture.handle(0) + " screen 330 240"))
      << readWhole(fixture.record());

  // No position here: a state alone is enough to have the window changed.
  writeWhole(dir / "startlets.json", adoptingEntry(dir, name, R"("windowstate":"minimized")"));
  run = runStartlets(dir.path());
  EXPECT_TRUE(waitForLine(fixture.record(), "minimized " + fixture.handle(0))) << run.out;
}

TEST(PlacementE2e, TheWatchPlacesAgainAWindowThatMovesItselfBack) {
  Scratch dir;
  const std::string name = unique("back");
  // The window moves itself back after 300 ms, well within the watch of 3000 ms, so the run is
  // still there to notice it.
  Fixture fixture(dir, name, "--visible 1 --move-back-after 300");
  writeWhole(dir / "startlets.json",
             adoptingEntry(dir, name, R"("position":["20","30","500","400"],"watch":3000)"));
  const Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string& handle = fixture.handle(0);
  EXPECT_TRUE(waitForLine(fixture.record(), "moved-back " + handle)) << readWhole(fixture.record());
  EXPECT_TRUE(hasMessage(run.out, "Watch: window " + handle +
                                      " moved away from its place (now at {Left:100 Top:50 "
                                      "Right:500 Bottom:350}), placing it again (1 of 3)"))
      << run.out;
  // Read once without waiting, since the run has ended and the window has to be back by then: 20 +
  // 500 = 520 and 30 + 400 = 430.
  EXPECT_EQ(rectOf(fixture.window(0)), "{Left:20 Top:30 Right:520 Bottom:430}");
}

TEST(PlacementE2e, TheStateAskedIsReachedWithAPositionFromEitherState) {
  // From maximised to a normal window at a position, and from normal to
  // maximised with the normal rectangle at the position, a few times over.
  // The fixture's windows are managed, so a maximise right after the move
  // would be lost.
  Scratch dir;
  const std::string name = unique("states");
  // Declared before the fixture so that the setting is there when the program starts. Destruction
  // runs the other way round, so the program is terminated before its key is deleted.
  const ManagedWindows managed(name);
  Fixture fixture(dir, name, "--visible 1");
  const HWND window = fixture.window(0);
  const std::string rect = "{Left:200 Top:100 Right:600 Bottom:400}";
  for (int round = 0; round < 3; ++round) {
    // Fatal, because a round that does not begin maximised would not test the way back to normal.
    ASSERT_TRUE(setState(window, SW_SHOWMAXIMIZED));
    writeWhole(
        dir / "startlets.json",
        adoptingEntry(dir, name, R"("position":["200","100","400","300"],"windowstate":"normal")"));
    Output run = runStartlets(dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(placedLine(run, fixture.handle(0), "1 at " + rect + ", normal")) << run.out;
    // No polling here or in the maximised half: the state has to hold already when startlets
    // exits, so a change that was lost or came late is seen.
    EXPECT_FALSE(IsZoomed(window)) << run.out;
    EXPECT_EQ(rectOf(window), rect) << run.out;

    ASSERT_TRUE(setState(window, SW_RESTORE));
    // Moves the window off the rectangle that the first half left it at; otherwise the check after
    // the restore below would pass even if the second run had set no position.
    ASSERT_TRUE(SetWindowPos(window, nullptr, 100, 50, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE));
    writeWhole(dir / "startlets.json",
               adoptingEntry(dir, name,
                             R"("position":["200","100","400","300"],"windowstate":"maximized")"));
    run = runStartlets(dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(placedLine(run, fixture.handle(0), "1 at " + rect + ", maximized")) << run.out;
    EXPECT_TRUE(IsZoomed(window)) << run.out;
    // The normal rectangle lies hidden under the maximised state, so the window is restored before
    // it is compared.
    ASSERT_TRUE(setState(window, SW_RESTORE));
    EXPECT_EQ(rectOf(window), rect) << run.out;
  }
}

TEST(PlacementE2e, ASizeBelowTheProgramsMinimumDidNotStayAndIsNotPlacedAgain) {
  Scratch dir;
  const std::string name = unique("minimum");
  Fixture fixture(dir, name, "--visible 1 --min-size 300,200");
  writeWhole(dir / "startlets.json",
             adoptingEntry(dir, name, R"("position":["10","20","10","10"],"watch":1500)"));
  const Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string& handle = fixture.handle(0);
  // Asked for 10x10 at 10, 20, the window would end at 20, 30; the program's minimum of 300x200
  // makes it end at 310, 220 instead. The warning names both, and the run still ends with status
  // 0.
  EXPECT_TRUE(hasMessage(run.out, kY + "Window " + handle +
                                      " did not stay: asked {Left:10 Top:20 Right:20 Bottom:30} "
                                      "normal, is {Left:10 Top:20 Right:310 Bottom:220} normal" +
                                      kR))
      << run.out;
  // The empty place matches any monitor: a window that did not stay must not be reported as placed
  // as well.
  EXPECT_FALSE(placedLine(run, handle, "")) << run.out;
  for (const std::string& m : messages(run.out)) {
    // The watch of 1500 ms is on, but the program would enforce its minimum again each time, so
    // the watch must not take the difference for a window that moved away.
    EXPECT_EQ(m.find("Watch: window"), std::string::npos) << run.out;
  }
}

TEST(PlacementE2e, AWindowThatNoLongerAnswersIsLeftAloneAndTheRunEnds) {
  Scratch dir;
  const std::string name = unique("hung");
  Fixture fixture(dir, name, "--visible 1 --hang-after-ready 0");
  // The constructor waits for "ready" only, and the hang begins after that. Without this wait
  // startlets could reach the window while it still answers.
  ASSERT_TRUE(waitForLine(fixture.record(), "hang"));
  writeWhole(dir / "startlets.json",
             adoptingEntry(dir, name, R"("position":["0","0","300","200"],"action":"hide")"));
  const Output run = runStartlets(dir.path());
  // A window that does not answer costs a warning, not an error, so the status stays 0.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(hasMessage(run.out, kY + "Window " + fixture.handle(0) +
                                      " does not respond within 1.00 seconds, not placed" + kR))
      << run.out;
}

TEST(PlacementE2e, StartStateReachesTheStartedProgram) {
  Scratch dir;
  // The first pair spells out its type because the list's element type is deduced from it; the
  // braced pairs after it are converted to that type. 7 is the show command that --check prints
  // for "minimized".
  for (const auto& [state, recorded] :
       {std::pair<std::string, std::string>{"minimized", "startshow 7"},
        {"maximized", "startshow 3"},
        {"", "startshow none"}}) {
    const std::string exe = dir.copyOf(windowFixtureExe(), unique("start"));
    const std::string record = dir / ("start-" + state + ".txt");
    // The entry has no procname and the copy's name is new, so startlets has to start the program
    // itself. The test holds no handle to it, so --lifetime 5000 is what ends it.
    writeWhole(dir / "startlets.json", R"({"entries":[{"name":"S","path":")" + forwardSlashes(exe) +
                                           R"(","flags":["--record",")" + forwardSlashes(record) +
                                           R"(","--lifetime","5000"],"startstate":")" + state +
                                           R"("}]})");
    const Output run = runStartlets(dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(waitForLine(record, "startshow")) << readWhole(record);
    // Compares the whole list, so a second "startshow" line would fail as well as a wrong value.
    EXPECT_EQ(linesStartingWith(readWhole(record), "startshow"), std::vector<std::string>{recorded})
        << state;
  }
}

TEST(PlacementE2e, WrongValuesStopTheRunAndTheCheckNamesThem) {
  Scratch dir;
  const std::string exe = dir.copyOf(windowFixtureExe(), unique("wrong"));
  const std::pair<std::string, std::string> cases[] = {
      {R"("0","0","150%","10")", "position: the width '150%' is more than 100%"},
      // Each value fits, but the right edge lies beyond the 32-bit range.
      {R"("2147483647","0","100","100")",
       "position: the left '2147483647' plus the width '100' is outside the screen's 32-bit "
       "coordinates"},
  };
  for (const auto& [position, error] : cases) {
    writeWhole(dir / "startlets.json", R"({"entries":[{"name":"W","path":")" + forwardSlashes(exe) +
                                           R"(","position":[)" + position + "]}]}");
    // The same config goes through an ordinary run and through --check, and both have to refuse it
    // with the same message and status 3.
    for (const std::string& arguments : {std::string(), std::string("--check")}) {
      const Output run = runStartlets(dir.path(), {}, {}, arguments);
      EXPECT_EQ(run.status, 3) << arguments;
      EXPECT_EQ(messages(run.err), std::vector<std::string>{"Error checking entry 1 'W': " + error})
          << arguments << ": " << run.err;
      EXPECT_EQ(run.err.rfind(kError, 0), 0u) << run.err;
      // An ordinary run logs this line when it begins on the entries; its absence shows that the
      // wrong value stopped the run before that.
      EXPECT_EQ(run.out.find("Processing startlets"), std::string::npos) << run.out;
    }
  }
}

TEST(PlacementE2e, CheckShowsThePlacementOnTheMonitorsOfNow) {
  Scratch dir;
  const std::string exe = dir.copyOf(windowFixtureExe(), unique("check"));
  writeWhole(dir / "startlets.json",
             R"({"entries":[{"name":"C","path":")" + forwardSlashes(exe) +
                 R"(","monitor":1,"position":["0","0","50%","100%"],"windowstate":"maximized",
                    "startstate":"minimized"}]})");
  const Output run = runStartlets(dir.path(), {}, {}, "--check");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("    start state: minimized (show command 7)\n"), std::string::npos)
      << run.out;
  // No window exists yet, so the rectangle comes from the monitor alone: 50% of 1280 is 640 and
  // 100% of 1024 is 1024.
  EXPECT_NE(run.out.find("    place windows: on monitor 1 at left 0, top 0, width 50%, height "
                         "100% of its work area, now {Left:0 Top:0 Right:640 Bottom:1024}; then "
                         "maximized\n"),
            std::string::npos)
      << run.out;
}

TEST(PlacementE2e, AMissingMonitorWarnsAndThePrimaryTakesTheWindow) {
  Scratch dir;
  const std::string name = unique("missing");
  Fixture fixture(dir, name, "--visible 1");
  // One more than the monitors connected, so the number is missing whatever the test bed has.
  const std::string missing = std::to_string(monitorCount() + 1);
  writeWhole(dir / "startlets.json",
             adoptingEntry(dir, name,
                           R"("monitor":)" + missing + R"(,"position":["10","10","50%","50%"])"));
  const Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(hasMessage(run.out, kY + "Monitor " + missing +
                                      " is not connected, windows go to the primary monitor" + kR))
      << run.out;
  // Half of the primary's 1280x1024 (monitor 2 would give 512x384).
  const std::string rect = "{Left:10 Top:10 Right:650 Bottom:522}";
  // The line has to name monitor 1, the one really used, not the number that the entry asked for.
  EXPECT_TRUE(placedLine(run, fixture.handle(0), "1 at " + rect)) << run.out;
  EXPECT_TRUE(waitForRect(fixture.window(0), rect)) << rectOf(fixture.window(0));
}

// ---- two monitors: monitor 2 is 1024x768 at 0, 0, inside the primary ----

TEST(PlacementE2e, MaximisedOnMonitorTwoFromWhereOnlyMonitorOneIs) {
  if (monitorCount() < 2) GTEST_SKIP() << "the test bed has one monitor";
  Scratch dir;
  for (const std::string& how : {std::string("adopted"), std::string("started")}) {
    const std::string name = unique("fromone");
    // Made anew in each round, before the program starts under either way. The optional fixture is
    // declared after it and so ends before the key is deleted.
    const ManagedWindows managed(name);
    // Right of and below monitor 2's 1024x768: only monitor 1 holds it.
    const std::string at = "1030,780,200,200";
    const std::string keys = R"("monitor":2,"windowstate":"maximized")";
    std::optional<Fixture> adopted;
    std::string record = dir / (name + ".txt");
    if (how == "adopted") {
      adopted.emplace(dir, name, "--visible 1 --at " + at);
      record = adopted->record();
      writeWhole(dir / "startlets.json", adoptingEntry(dir, name, keys));
    } else {
      const std::string exe = dir.copyOf(windowFixtureExe(), name);
      // In this round startlets starts the program itself, so its window does not exist yet when
      // the entry is handled; waitwindow gives it up to 10000 ms to appear.
      writeWhole(dir / "startlets.json",
                 R"({"entries":[{"name":"P","path":")" + forwardSlashes(exe) +
                     R"(","flags":["--record",")" + forwardSlashes(record) +
                     R"(","--visible","1","--at",")" + at +
                     R"(","--lifetime","30000"],"waitwindow":10000,)" + keys + "}]}");
    }
    const Output run = runStartlets(dir.path());
    EXPECT_EQ(run.status, 0) << how << run.err;
    ASSERT_TRUE(waitForLine(record, "ready")) << how;
    // Cutting the 7 characters of "window " leaves the handle followed by the other fields. stoull
    // stops at the first space, but the text for the log has to be cut there by hand.
    const std::string handle = linesStartingWith(readWhole(record), "window ").at(0).substr(7);
    const HWND window = reinterpret_cast<HWND>(std::stoull(handle));
    const std::string shortHandle = handle.substr(0, handle.find(' '));
    // The same offset from the work area's corner, kept inside monitor 2.
    const std::string rect = "{Left:824 Top:568 Right:1024 Bottom:768}";
    EXPECT_TRUE(placedLine(run, shortHandle, "2 at " + rect + ", maximized")) << how << run.out;
    EXPECT_TRUE(IsZoomed(window)) << how << run.out << rectOf(window);
    ShowWindow(window, SW_RESTORE);
    EXPECT_TRUE(waitForRect(window, rect)) << how << rectOf(window);
    // A program that startlets started has no Fixture to terminate it, so it is asked to close.
    // The message is only posted and the test does not wait; the lifetime of 30000 ms ends the
    // program in any case.
    if (!adopted) PostMessageW(window, WM_CLOSE, 0, 0);
  }
}

TEST(PlacementE2e, PixelsAndPercentagesOnMonitorTwo) {
  if (monitorCount() < 2) GTEST_SKIP() << "the test bed has one monitor";
  Scratch dir;
  const std::string name = unique("second");
  Fixture fixture(dir, name, "--visible 1");
  writeWhole(dir / "startlets.json",
             adoptingEntry(dir, name, R"("monitor":2,"position":["10","20","50%","50%"])"));
  const Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  // Half of 1024x768 is 512x384, so right is 10 + 512 = 522 and bottom 20 + 384 = 404. Percentages
  // taken from the primary would give 650 and 532, so the rectangle tells which monitor was used
  // even though one lies inside the other.
  const std::string rect = "{Left:10 Top:20 Right:522 Bottom:404}";
  EXPECT_TRUE(placedLine(run, fixture.handle(0), "2 at " + rect + ", normal")) << run.out;
  EXPECT_TRUE(waitForRect(fixture.window(0), rect)) << rectOf(fixture.window(0));
}

TEST(PlacementE2e, MaximisedOnMonitorTwoAndRestoredItSitsThere) {
  if (monitorCount() < 2) GTEST_SKIP() << "the test bed has one monitor";
  Scratch dir;
  const std::string name = unique("maxsecond");
  Fixture fixture(dir, name, "--visible 1");
  writeWhole(dir / "startlets.json",
             adoptingEntry(dir, name, R"("monitor":2,"position":["0","0","100%","100%"],
                                         "windowstate":"maximized")"));
  const Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  const HWND window = fixture.window(0);
  EXPECT_TRUE(waitFor([&] { return IsZoomed(window) != 0; })) << run.out;
  // Monitor 2 lies inside monitor 1, so the system maximises the window over
  // monitor 1; restored, it takes the whole of monitor 2.
  ShowWindow(window, SW_RESTORE);
  // The size tells the monitors apart: 100% of the primary would end at 1280, 1024.
  EXPECT_TRUE(waitForRect(window, "{Left:0 Top:0 Right:1024 Bottom:768}")) << rectOf(window);
}

}  // namespace
}  // namespace startlets::e2e
