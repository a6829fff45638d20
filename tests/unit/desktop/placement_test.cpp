// Putting windows in their place: the keys and their checks, the numbering
// of monitors, the rectangle on a work area, and the runner placing windows
// (before the action, through the placement call or by moving, and again
// during the watch) against the in-memory desktop.
#include <gtest/gtest.h>

#include <algorithm>

#include "run_harness.hpp"
#include "startlets/desktop/placement.hpp"
#include "startlets/launch/launch_plan.hpp"
#include "startlets/commands/check_report.hpp"

namespace startlets::testing {
namespace {

// Monitor 1: the primary, 1920x1080 with a taskbar of 40 at the bottom.
// Monitor 2: 1280x1024 right of it, at 144 DPI. Monitor 3 is left of the
// primary but listed last by the system.
const MonitorInfo kPrimary{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true, 96};
// The work area equals the whole area here, so percentages on this monitor are taken of 1280x1024.
// On the primary the taskbar makes 100% of the height 1040 rather than 1080.
const MonitorInfo kRight{{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, false, 144};
// Both left and top differ from zero, and the left is negative, so a position that forgot to add
// the work area's corner, or that mishandled negative coordinates, would show. The top of 56 lines
// its bottom up with the primary's 1080.
const MonitorInfo kLeft{{-1280, 56, 0, 1080}, {-1280, 56, 0, 1080}, false, 96};

// Rectangles are compared as text so that a failed check prints all four edges at once. It is also
// the form used in the runner's output, which lets a test cut a rectangle out of an expected line
// and compare it directly.
std::string rectText(const Rect& r) { return rectFieldsText(r.Left, r.Top, r.Right, r.Bottom); }

// Sets just the three placement keys and leaves every other field of the entry at its default, so
// a refusal in the tests below can come from these keys alone.
Entry entryWith(std::int64_t monitor, OptionalList position, std::string state) {
  Entry entry;
  entry.Monitor = monitor;
  entry.Position = std::move(position);
  entry.WindowState = std::move(state);
  return entry;
}

// The whole message is compared, so the wording, the quoting of the value as it was written and
// the key name in front are all fixed by this test. A change to any message in the key checks has
// to be made here too.
TEST(PlacementKeys, WrongValuesNameTheKeyAndWhatIsWrong) {
  using List = std::vector<std::string>;
  // Each case breaks one key. The limits are tried from just outside: a width of 0, 100.5%, and a
  // left of 2147483648, one past the largest 32-bit value. The sum of two valid values is limited
  // too: 2147483600 plus 48 gives 2147483648. The sign of '+48' is accepted as part of the number
  // and kept in the message.
  const std::pair<Entry, std::string> cases[] = {
      {entryWith(-1, std::nullopt, ""),
       "monitor: -1 is negative (1 is the primary monitor, 0 the monitor the window is on)"},
      {entryWith(0, List{"1", "2", "3"}, ""),
       "position: needs 4 values (left, top, width, height), got 3"},
      {entryWith(0, List{}, ""), "position: needs 4 values (left, top, width, height), got 0"},
      {entryWith(0, List{"0", "0", "0", "10"}, ""), "position: the width '0' must be more than 0"},
      {entryWith(0, List{"0", "0", "10", "-5"}, ""),
       "position: the height '-5' must be more than 0"},
      {entryWith(0, List{"0", "0", "0%", "10"}, ""),
       "position: the width '0%' must be more than 0"},
      {entryWith(0, List{"0", "0", "100.5%", "10"}, ""),
       "position: the width '100.5%' is more than 100%"},
      {entryWith(0, List{"101%", "0", "10", "10"}, ""),
       "position: the left '101%' is more than 100%"},
      {entryWith(0, List{"-5%", "0", "10", "10"}, ""),
       "position: the left '-5%' is neither pixels (\"120\") nor a percentage (\"50%\")"},
      {entryWith(0, List{"0", "1e3", "10", "10"}, ""),
       "position: the top '1e3' is neither pixels (\"120\") nor a percentage (\"50%\")"},
      {entryWith(0, List{"0", "0", "10", ""}, ""),
       "position: the height '' is neither pixels (\"120\") nor a percentage (\"50%\")"},
      {entryWith(0, List{"0", "0", "50 %", "10"}, ""),
       "position: the width '50 %' is neither pixels (\"120\") nor a percentage (\"50%\")"},
      {entryWith(0, List{"0", "0", ".5%", "10"}, ""),
       "position: the width '.5%' is neither pixels (\"120\") nor a percentage (\"50%\")"},
      {entryWith(0, List{"2147483648", "0", "10", "10"}, ""),
       "position: the left '2147483648' is outside the screen's 32-bit coordinates"},
      // The right and bottom edges too: a left of 2147483647 and a width of
      // 100 would wrap round to a rectangle of no width.
      {entryWith(0, List{"2147483647", "0", "100", "100"}, ""),
       "position: the left '2147483647' plus the width '100' is outside the screen's 32-bit "
       "coordinates"},
      {entryWith(0, List{"0", "2147483600", "100", "+48"}, ""),
       "position: the top '2147483600' plus the height '+48' is outside the screen's 32-bit "
       "coordinates"},
      {entryWith(0, std::nullopt, "Maximized"),
       R"(windowstate: 'Maximized' is not "normal", "maximized" or "minimized")"},
  };
  for (const auto& [entry, message] : cases) {
    auto request = placementRequestOf(entry);
    // Stops the test when a wrong value is accepted, because the next line reads an error that
    // would not be there.
    ASSERT_FALSE(request.ok()) << message;
    EXPECT_EQ(request.error().message, message);
  }

  // Right up to the last coordinate, and a percentage next to pixels (its
  // pixels depend on the monitor), pass.
  EXPECT_TRUE(placementRequestOf(entryWith(0, List{"2147483547", "0", "100", "10"}, "")).ok());
  // In pixels the sum is 2147483547 + 100 = 2147483647, exactly the last allowed edge. With a
  // width of 50% there is no sum to check yet, so the request passes at this stage.
  EXPECT_TRUE(placementRequestOf(entryWith(0, List{"2147483547", "0", "50%", "10"}, "")).ok());

  // The accepted forms in one request: a signed pixel value, a percentage with a fraction, and
  // 100% as the inclusive upper limit. A negative left is fine in pixels, although the cases above
  // refuse '-5%'.
  auto request = placementRequestOf(entryWith(2, List{"-8", "+0", "33.5%", "100%"}, "minimized"));
  ASSERT_TRUE(request.ok()) << request.error().message;
  EXPECT_EQ(request.value().monitor, 2);
  EXPECT_EQ(request.value().state, WindowStateChoice::minimized);
  // The four values keep the order of the key: left, top, width, height. Each one records whether
  // it is a percentage, and its number is then read from `percentage` instead of `pixels`.
  const auto& position = *request.value().position;
  EXPECT_EQ(position[0].pixels, -8);
  EXPECT_FALSE(position[0].percent);
  EXPECT_TRUE(position[2].percent);
  EXPECT_DOUBLE_EQ(position[2].percentage, 33.5);
  // An entry without placement keys is a valid request that asks for nothing. It is told apart by
  // active(), not by an error.
  EXPECT_FALSE(placementRequestOf(Entry{}).value().active());
}

// The numbers are the Windows show commands handed to a new process: 1 shows it normally, 3
// maximised, and 7 minimised without activating it. A state that is not given yields a success
// holding no value, which differs from both "normal" and an error.
TEST(PlacementKeys, StartStateGivesTheShowCommandOfAStartedProgram) {
  EXPECT_EQ(startShowCommand("").value(), std::nullopt);
  EXPECT_EQ(startShowCommand("normal").value(), std::optional<std::uint16_t>(1));
  // 7 and not 6: the program starts minimised without taking the activation. The "hide" action
  // further down uses 6 on windows that exist already.
  EXPECT_EQ(startShowCommand("minimized").value(), std::optional<std::uint16_t>(7));
  EXPECT_EQ(startShowCommand("maximized").value(), std::optional<std::uint16_t>(3));
  EXPECT_EQ(startShowCommand("hidden").error().message,
            R"(startstate: 'hidden' is not "normal", "minimized" or "maximized")");
}

// A monitor's number is its index in the sorted list plus one. The order decides which screen a
// configured `monitor` value means, so a change here would send windows to other monitors with the
// same configuration.
TEST(MonitorNumbers, PrimaryFirstThenLeftToRightThenTopToBottom) {
  const MonitorInfo below{{0, 1080, 1920, 2160}, {0, 1080, 1920, 2160}, false, 96};
  const MonitorInfo twinOfBelow{{0, 1080, 800, 1680}, {0, 1080, 800, 1680}, false, 120};
  // The list is given out of order on purpose. Sorted by left edge after the primary it becomes
  // -1280, 0, 0, 1920. The two monitors at 0 also share their top edge, so they must keep the
  // order in which the system listed them; an unstable sort could swap numbers 3 and 4.
  const auto numbered = numberedMonitors({kRight, below, kPrimary, twinOfBelow, kLeft});
  ASSERT_EQ(numbered.size(), 5u);
  EXPECT_TRUE(numbered[0].primary);
  EXPECT_EQ(numbered[1].area.Left, -1280);                             // left of all
  // The DPI serves as the mark here, since `below` and `twinOfBelow` have the same left and top
  // and could not be told apart by their corner.
  EXPECT_EQ(numbered[2].dpi, 96u);                                     // below, listed first
  EXPECT_EQ(numbered[3].dpi, 120u);                                    // same corner, later
  EXPECT_EQ(numbered[4].area.Left, 1920);                              // furthest right
  EXPECT_EQ(numberedMonitors({kLeft, kPrimary})[1].area.Left, -1280);  // the primary leads
  EXPECT_EQ(numberedMonitors({}).size(), 0u);
}

// The result is a number as used in the configuration, starting at 1, and not an index into the
// list.
TEST(MonitorNumbers, AWindowIsOnTheMonitorThatHoldsMostOfIt) {
  const auto monitors = numberedMonitors({kPrimary, kRight});
  EXPECT_EQ(monitorNumberOf(monitors, Rect{100, 100, 500, 400}), 1);
  // Of the 600 pixels of width, 120 lie on the primary (1800 to 1920) and 480 on the right
  // monitor. The top-left corner alone would have given monitor 1.
  EXPECT_EQ(monitorNumberOf(monitors, Rect{1800, 100, 2400, 400}), 2);  // mostly right
  // This rectangle overlaps neither monitor, so the largest overlap cannot decide and the distance
  // does: the right monitor ends at 3200, the primary already at 1920.
  EXPECT_EQ(monitorNumberOf(monitors, Rect{5000, 100, 5400, 400}), 2);  // off-screen: nearest
  // Two monitors at the same place (as Xvfb puts them): the lower number.
  const MonitorInfo small{{0, 0, 1024, 768}, {0, 0, 1024, 768}, false, 96};
  // Both monitors hold the whole window, so the overlaps are equal and the first in the numbered
  // list wins, which is the primary.
  EXPECT_EQ(monitorNumberOf(numberedMonitors({kPrimary, small}), Rect{10, 10, 300, 300}), 1);
  // With no monitors the answer is 0. It cannot be mistaken for a monitor, because the numbers
  // start at 1.
  EXPECT_EQ(monitorNumberOf({}, Rect{0, 0, 10, 10}), 0);
}

// Left and top are offsets from the work area's corner, not screen coordinates. Left and width
// take their percentage of the work area's width, top and height of its height, and right and
// bottom follow by adding the size.
TEST(MonitorNumbers, PositionsArePixelsOrPercentagesOfTheWorkArea) {
  using List = std::vector<std::string>;
  // In the fourth case the left is 1920 + 25% of 1280 = 2240, the top 25% of 1024 = 256. A width
  // of 33.3% is 426.24 pixels and comes out as 426, giving a right edge of 2666. In the third case
  // -8 gives 1912, which lies on the neighbouring monitor: the rectangle is not clamped to the
  // work area.
  const std::tuple<List, Rect, Rect> cases[] = {
      {{"0", "0", "50%", "100%"}, kPrimary.workArea, {0, 0, 960, 1040}},
      {{"50%", "0", "50%", "100%"}, kPrimary.workArea, {960, 0, 1920, 1040}},
      {{"-8", "10", "800", "600"}, kRight.workArea, {1912, 10, 2712, 610}},
      {{"25%", "25%", "33.3%", "50%"}, kRight.workArea, {2240, 256, 2666, 768}},
      {{"10", "10", "100", "100"}, kLeft.workArea, {-1270, 66, -1170, 166}},
  };
  for (const auto& [values, work, expected] : cases) {
    const auto request = placementRequestOf(entryWith(0, values, ""));
    ASSERT_TRUE(request.ok()) << request.error().message;
    EXPECT_EQ(rectText(rectFromPosition(*request.value().position, work)), rectText(expected))
        << values[0] << " " << values[1] << " " << values[2] << " " << values[3];
  }
}

// The calls that moved windows or changed their state, in order.
std::vector<std::string> windowCalls(FakeDesktop& desktop) {
  // The desktop's log is filtered down to four kinds of call, so that tests can compare the
  // complete list of changes without depending on which reading calls the runner makes in between.
  std::vector<std::string> out;
  for (const std::string& call : desktop.calls()) {
    // rfind with a start of 0 matches at the beginning of the text only, so it works as "starts
    // with". The arguments follow the name in the same string, and "PostMessage" also covers
    // "PostMessageA".
    if (call.rfind("SetWindowPlacement", 0) == 0 || call.rfind("SetWindowPos", 0) == 0 ||
        call.rfind("ShowWindow", 0) == 0 || call.rfind("PostMessage", 0) == 0) {
      out.push_back(call);
    }
  }
  return out;
}

// From the first fake time at which `when` holds, `change` is made to the
// windows once.
void onceWhen(FakeDesktop& desktop, std::function<bool(std::int64_t now)> when,
              std::function<void(std::vector<FakeWindow>&)> change) {
  // The hook runs while the program under test sleeps on the fake clock, so the change falls into
  // one of its waits and not between two calls made back to back. It replaces a hook set earlier,
  // and it belongs to the desktop: in the fixture it has to be installed after SetUp(), which
  // builds a new desktop.
  desktop.onSleep = [&desktop, when = std::move(when), change = std::move(change),
                     done = false](std::int64_t now) mutable {
    // As long as the condition does not hold, the hook stays armed for the next sleep. After the
    // first change `done` keeps it quiet, so a repair by the runner is not undone again.
    if (done || !when(now)) return;
    done = true;
    desktop.changeWindows(change);
  };
}

// Runs the program against a desktop with one process, 4312, that runs already and owns a visible
// window 1001 and a hidden window 1002. Tests that go through several cases call SetUp() at the
// start of each, so calls, hooks and refusals of one case do not reach the next.
class PlacementRun : public ::testing::Test {
 protected:
  // Held as an optional so that SetUp() can destroy the old desktop and build a new one in place.
  // References into its windows do not survive that.
  std::optional<FakeDesktop> fake;
  FakeDesktop& desktop() { return *fake; }
  void SetUp() override {
    fake.emplace();
    desktop().processes = {processEntry(4, 0, u"System"), processEntry(4312, 4, u"editor.exe")};
    // The left monitor is not connected here, so the valid numbers are 1 and 2, and a test that
    // asks for monitor 3 gets a missing one.
    desktop().monitorList = {kPrimary, kRight};
    // The visible window is 800x600 at an offset of 100, 50 from the primary's corner. The
    // expected rectangles without a `position` derive from these numbers: on monitor 2 the left is
    // 1920 + 100 = 2020 and the right 2020 + 800 = 2820.
    desktop().windows = {{1001, 4312, true, {100, 50, 900, 650}, "Editor"},
                         {1002, 4312, false, {0, 0, 10, 10}}};
  }
  // Runs one adopted entry "E" with the given extra keys.
  RunOutput run(const std::string& keys) {
    // The keys are pasted into the JSON text as they are, so they need their own quotes and commas
    // between them, but no comma at either end. Callers that append an action or a watch put the
    // comma in front of it.
    configure(desktop(),
              R"({"entries":[{"name":"E","path":"C:/e/editor.exe","procname":"editor.exe",)" +
                  keys + "}]}",
              {"C:/e/editor.exe"});
    return runStartlets(desktop());
  }
  // Returns a copy of the window as it is now. For a handle that is gone the result is a default
  // window rather than a failure, so a test should read fields only of a window it expects to
  // exist.
  FakeWindow window(WindowHandle handle) {
    FakeWindow found{};
    desktop().changeWindows([&](std::vector<FakeWindow>& windows) {
      for (const FakeWindow& w : windows) {
        if (w.handle == handle) found = w;
      }
    });
    return found;
  }
};

TEST_F(PlacementRun, PixelsAndPercentagesOnTheChosenMonitor) {
  // Each case holds the keys, the end of the "Placed window" line and the one call expected. The
  // last number of the call is the show command: 4 shows the window in its normal state without
  // activating it. For 50% on monitor 2 the left is 1920 + 640 = 2560, and the height is half of
  // 1024, so 512.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {R"("monitor":1,"position":["0","0","50%","100%"])",
       "1 at {Left:0 Top:0 Right:960 Bottom:1040}", "SetWindowPlacement 1001 0 0 960 1040 4"},
      {R"("monitor":2,"position":["10","20","800","600"])",
       "2 at {Left:1930 Top:20 Right:2730 Bottom:620}",
       "SetWindowPlacement 1001 1930 20 2730 620 4"},
      {R"("monitor":2,"position":["50%","0","50%","50%"])",
       "2 at {Left:2560 Top:0 Right:3200 Bottom:512}", "SetWindowPlacement 1001 2560 0 3200 512 4"},
      // Without a monitor: the work area of the monitor the window is on.
      {R"("position":["100","100","400","300"])", "1 at {Left:100 Top:100 Right:500 Bottom:400}",
       "SetWindowPlacement 1001 100 100 500 400 4"},
      // A monitor without a position: the same offset and size there.
      {R"("monitor":2)", "2 at {Left:2020 Top:50 Right:2820 Bottom:650}",
       "SetWindowPlacement 1001 2020 50 2820 650 4"},
  };
  for (const auto& [keys, where, call] : cases) {
    SetUp();
    const RunOutput out = run(keys + R"(,"action":"")");
    EXPECT_EQ(out.status, 0) << out.out;
    // The complete list of lines is compared, so their order counts as well. The hidden window is
    // listed among the process's windows and then reported as skipped.
    EXPECT_EQ(entryLines(out, "E"),
              (std::vector<std::string>{
                  "Processing startlet", kG + "Already running" + kR + " with pids: 4312",
                  "Post startlet", kG + "Placing windows for process: 4312" + kR,
                  "Windows for process 4312: [1001 1002]",
                  "Placed window 1001 on monitor " + where + ", normal",
                  kY + "Window 1002 hidden, nothing to place" + kR}))
        << keys;
    // One call in total: the visible window is placed at the first attempt, and the hidden one is
    // not touched.
    EXPECT_EQ(windowCalls(desktop()), std::vector<std::string>{call}) << keys;
  }
}

TEST_F(PlacementRun, ThePlacementComesBeforeTheActionAndTheStateAfterThePosition) {
  run(R"("monitor":2,"position":["0","0","100%","100%"],"windowstate":"minimized",
      "action":"close")");
  // Position and state travel in one placement call, where 7 minimises without activating. The
  // rectangle in it is the place the window has when it is restored. The 16 posted afterwards is
  // WM_CLOSE, so the close request reaches a window that has been placed.
  EXPECT_EQ(windowCalls(desktop()), (std::vector<std::string>{
                                        "SetWindowPlacement 1001 1920 0 3200 1024 7",
                                        "PostMessageA 1001 16",
                                    }));
  // Without a placement key nothing but the action reaches the window.
  SetUp();
  run(R"("action":"hide")");
  // The "hide" action minimises: 6 is the show command for that. The window stays in the taskbar's
  // reach and is not made invisible.
  EXPECT_EQ(windowCalls(desktop()), std::vector<std::string>{"ShowWindow 1001 6"});
}

TEST_F(PlacementRun, ARefusedPlacementCallMovesTheWindowThenSetsItsState) {
  // Wine refuses the placement call for another program's window.
  desktop().placementRefusal = "SetWindowPlacement: Access is denied.";
  // A refusal of the first way is not an error of the run. The window is moved and then given its
  // state by two separate calls, and the line for the window carries the reason.
  const RunOutput out = run(R"("monitor":2,"position":["0","0","50%","50%"],
      "windowstate":"maximized","action":"")");
  EXPECT_EQ(out.status, 0) << out.out;
  EXPECT_TRUE(contains(entryLines(out, "E"),
                       "Placed window 1001 on monitor 2 at {Left:1920 Top:0 Right:2560 "
                       "Bottom:512}, maximized (moved, then shown: the placement call failed: "
                       "SetWindowPlacement: Access is denied.)"))
      << out.out;
  // The refused call is in the list as well, because the desktop records it before failing. The
  // move has to come before the maximising: the system maximises a window on the monitor it is on,
  // so the reverse order would fill the primary.
  EXPECT_EQ(windowCalls(desktop()), (std::vector<std::string>{
                                        "SetWindowPlacement 1001 1920 0 2560 512 3",
                                        "SetWindowPos 1001 1920 0 2560 512",
                                        "ShowWindow 1001 3",
                                    }));
  // A maximised window has two rectangles: the one it covers now, here the work area of monitor 2,
  // and the one it returns to, which must be the position asked for.
  const FakeWindow placed = window(1001);
  EXPECT_TRUE(placed.maximized);
  EXPECT_EQ(rectText(placed.rect), rectText(kRight.workArea));
  EXPECT_EQ(rectText(placed.normalRect), "{Left:1920 Top:0 Right:2560 Bottom:512}");
}

TEST_F(PlacementRun, AWindowThatCannotBeMovedAtAllIsAnErrorOfThatWindow) {
  desktop().placementRefusal = "SetWindowPlacement: Access is denied.";
  desktop().moveRefusal = "SetWindowPos: Access is denied.";
  // With both ways refused the window gets a single error line that holds both reasons, and the
  // run ends with the status for errors of the runner. The failure stays with the placement and
  // does not cancel the entry's action.
  const RunOutput out = run(R"("position":["0","0","800","600"],"action":"hide")");
  EXPECT_EQ(out.status, kExitRunnerErrors);
  EXPECT_EQ(out.errLines(),
            std::vector<std::string>{kError +
                                     "Error placing window 1001: the placement call failed "
                                     "(SetWindowPlacement: Access is denied.) and so did moving it "
                                     "(SetWindowPos: Access is denied.)"});
  // The action still comes.
  EXPECT_EQ(windowCalls(desktop()).back(), "ShowWindow 1001 6");
}

TEST_F(PlacementRun, AMaximisedWindowIsRestoredBeforeItMovesInBothWays) {
  // Puts the window in the state that maximising leaves behind. The old rectangle has to be saved
  // as `normalRect` before `rect` is overwritten with the work area, or the size to return to
  // would be lost.
  auto maximiseOnPrimary = [this] {
    desktop().changeWindows([](std::vector<FakeWindow>& windows) {
      windows[0].maximized = true;
      windows[0].normalRect = windows[0].rect;
      windows[0].rect = kPrimary.workArea;
    });
  };
  maximiseOnPrimary();
  // The placement call on a maximised window would leave it maximised where
  // it is: it restores the window on its new place, then maximises it.
  run(R"("monitor":2,"windowstate":"maximized","action":"")");
  // Offset and size come from the rectangle the window returns to, not from the maximised one:
  // 100, 50 and 800x600 give 2020 50 2820 650. The first call restores it there (1), the second
  // maximises it (3).
  EXPECT_EQ(windowCalls(desktop()), (std::vector<std::string>{
                                        "SetWindowPlacement 1001 2020 50 2820 650 1",
                                        "SetWindowPlacement 1001 2020 50 2820 650 3",
                                    }));
  EXPECT_EQ(rectText(window(1001).rect), rectText(kRight.workArea));

  SetUp();
  maximiseOnPrimary();
  // The same move with the placement call refused, so the steps have to be made one by one.
  desktop().placementRefusal = "refused";
  run(R"("monitor":2,"action":"")");  // the state stays: maximised
  // After the first refusal the placement call is not tried a second time. 9 restores the window,
  // then it is moved, and 3 maximises it on the new monitor. The state at the end is the one found
  // at the start, since the entry names none.
  EXPECT_EQ(windowCalls(desktop()), (std::vector<std::string>{
                                        "SetWindowPlacement 1001 2020 50 2820 650 1",
                                        "ShowWindow 1001 9",
                                        "SetWindowPos 1001 2020 50 2820 650",
                                        "ShowWindow 1001 3",
                                    }));
  EXPECT_TRUE(window(1001).maximized);
  EXPECT_EQ(rectText(window(1001).rect), rectText(kRight.workArea));
}

TEST_F(PlacementRun, AStateAskedRightAfterAMoveWaitsUntilTheMoveIsDone) {
  // The window's owner carries out a move only when it next reads its
  // messages, and a state asked for before then is lost (as under Wine):
  // the state is asked for once the window is seen at its new place.
  auto maximise = [](std::vector<FakeWindow>& windows) {
    windows[0].maximized = true;
    windows[0].normalRect = windows[0].rect;
    windows[0].rect = kPrimary.workArea;
  };
  // The columns are the keys, whether the window starts out maximised, the text expected after "on
  // monitor" and whether it ends up maximised. The second case covers the other direction: a
  // maximised window has to be restored and then moved.
  const std::tuple<std::string, bool, std::string, bool> cases[] = {
      {R"("position":["200","100","400","300"],"windowstate":"maximized")", false,
       "1 at {Left:200 Top:100 Right:600 Bottom:400}, maximized", true},
      {R"("position":["200","100","400","300"],"windowstate":"normal")", true,
       "1 at {Left:200 Top:100 Right:600 Bottom:400}, normal", false},
      {R"("monitor":2,"windowstate":"maximized")", false,
       "2 at {Left:2020 Top:50 Right:2820 Bottom:650}, maximized", true},
  };
  for (const auto& [keys, maximisedBefore, where, maximisedAfter] : cases) {
    SetUp();
    desktop().placementRefusal = "SetWindowPlacement: refused";
    // Moves are carried out with a delay from here on. Without the wait between the move and the
    // state, the maximised cases would lose their state and end up normal.
    desktop().lateMoves = true;
    if (maximisedBefore) desktop().changeWindows(maximise);
    const RunOutput out = run(keys + R"(,"action":"")");
    EXPECT_TRUE(
        contains(entryLines(out, "E"), "Placed window 1001 on monitor " + where +
                                           " (moved, then shown: the placement call failed: "
                                           "SetWindowPlacement: refused)"))
        << keys << out.out;
    const FakeWindow placed = window(1001);
    EXPECT_EQ(placed.maximized, maximisedAfter) << keys;
    // Cuts the rectangle out of the expected text. "1 at " takes five characters, so the rectangle
    // starts at index 5, and the length up to and including the brace is its index minus 4. This
    // holds for monitor numbers of one digit. For a maximised window the place asked for is in
    // `normalRect`.
    EXPECT_EQ(rectText(maximisedAfter ? placed.normalRect : placed.rect),
              where.substr(5, where.find('}') - 4))
        << keys;
  }
}

TEST_F(PlacementRun, AWindowNotWhereAndAsAskedDidNotStayAndTheWatchLeavesItAlone) {
  // `program` makes the fake window resist its placement, and `line` is what the report must say
  // about the place and state asked for and those found.
  struct Case {
    std::string keys;
    std::function<void(FakeDesktop&)> program;
    std::string line;
  };
  const Case cases[] = {
      // The program does not let its window be smaller than 300x200.
      {R"("position":["0","0","10","10"])",
       [](FakeDesktop& d) {
         // A window with a minimum size accepts the call but ends up larger than asked, so a call
         // that succeeds is no proof of the place. The runner has to read the window back.
         d.windows[0].minWidth = 300;
         d.windows[0].minHeight = 200;
       },
       "asked {Left:0 Top:0 Right:10 Bottom:10} normal, is {Left:0 Top:0 Right:300 Bottom:200} "
       "normal"},
      // The program puts its window back at once, every time.
      {R"("position":["0","0","800","600"])",
       [](FakeDesktop& d) {
         // Acts at every sleep, unlike onceWhen, so the second try is undone just as the first one
         // was.
         d.onSleep = [&d](std::int64_t) {
           d.changeWindows([](std::vector<FakeWindow>& w) { w[0].rect = Rect{100, 50, 900, 650}; });
         };
       },
       "asked {Left:0 Top:0 Right:800 Bottom:600} normal, is {Left:100 Top:50 Right:900 "
       "Bottom:650} normal"},
      // The program restores its window at once whenever it is maximised.
      {R"("monitor":2,"windowstate":"maximized")",
       [](FakeDesktop& d) {
         // Takes back the maximising and leaves the position alone. The report therefore shows the
         // same rectangle twice and differs in the state only.
         d.onSleep = [&d](std::int64_t) {
           d.changeWindows([](std::vector<FakeWindow>& w) {
             if (!w[0].maximized) return;
             w[0].maximized = false;
             w[0].rect = w[0].normalRect;
           });
         };
       },
       "asked {Left:2020 Top:50 Right:2820 Bottom:650} maximized, is {Left:2020 Top:50 "
       "Right:2820 Bottom:650} normal"},
  };
  for (const Case& c : cases) {
    SetUp();
    c.program(desktop());
    const RunOutput out = run(c.keys + R"(,"action":"hide","watch":1000)");
    // A window that does not keep its place is reported but does not turn the run into a failure.
    EXPECT_EQ(out.status, 0) << out.err;
    const auto lines = entryLines(out, "E");
    EXPECT_TRUE(contains(lines, kY + "Window 1001 did not stay: " + c.line + kR)) << out.out;
    // A window that did not stay must not be reported as placed, and the watch must not try again
    // what has failed twice. Otherwise the runner and the program would go on moving the window
    // back and forth.
    for (const std::string& line : lines) {
      EXPECT_NE(line.rfind("Placed window", 0), 0u) << out.out;
      EXPECT_NE(line.rfind("Watch: window", 0), 0u) << out.out;
    }
    // Tried twice, and the action still comes.
    const auto calls = windowCalls(desktop());
    // Counts the calls that set a place or the maximised state, whichever way a try uses. A second
    // try may consist of ShowWindow 3 alone when just the state was wrong. The action's ShowWindow
    // 6 is left out of the count.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) {
                              return call.rfind("SetWindowPlacement", 0) == 0 ||
                                     call.rfind("SetWindowPos", 0) == 0 ||
                                     call == "ShowWindow 1001 3";
                            }),
              2)
        << c.keys;
    EXPECT_EQ(calls.back(), "ShowWindow 1001 6") << c.keys;
  }
}

TEST_F(PlacementRun, AStateTheProgramUndidOnceIsSetAgainOnTheSecondTry) {
  // The condition holds at once, so the state is undone in the first sleep, while the runner waits
  // to see the window in place. The second try is left alone.
  onceWhen(
      desktop(), [](std::int64_t) { return true; },
      [](std::vector<FakeWindow>& windows) {
        windows[0].maximized = false;
        windows[0].rect = windows[0].normalRect;
      });
  const RunOutput out = run(R"("windowstate":"maximized","action":"")");
  EXPECT_TRUE(contains(entryLines(out, "E"),
                       "Placed window 1001 on monitor 1 at {Left:100 Top:50 Right:900 "
                       "Bottom:650}, maximized (on the second try)"))
      << out.out;
  EXPECT_TRUE(window(1001).maximized);
  // The window is still at the right place after the first try, so the second one sets the state
  // alone and does not repeat the placement call. Without `monitor` and `position` the rectangle
  // is the window's own, 100 50 900 650.
  EXPECT_EQ(windowCalls(desktop()), (std::vector<std::string>{
                                        "SetWindowPlacement 1001 100 50 900 650 3",
                                        "ShowWindow 1001 3",
                                    }));
}

TEST_F(PlacementRun, AWindowClosedDuringItsPlacementIsNeitherPlacedNorActedOn) {
  // The window goes while startlets waits to see it in place.
  onceWhen(
      desktop(), [](std::int64_t) { return true; },
      [](std::vector<FakeWindow>& windows) { windows.erase(windows.begin()); });
  // A close action and a watch are asked for as well, to show that the later steps also cope with
  // the window being gone.
  const RunOutput out = run(R"("position":["0","0","800","600"],"action":"close","watch":500)");
  EXPECT_EQ(out.status, 0) << out.err;
  const auto lines = entryLines(out, "E");
  EXPECT_TRUE(contains(lines, kY + "Window 1001 no longer exists, not placed" + kR)) << out.out;
  EXPECT_TRUE(contains(lines, kY + "Window 1001 no longer exists, nothing to close" + kR))
      << out.out;
  for (const std::string& line : lines) EXPECT_NE(line.rfind("Placed window", 0), 0u) << out.out;
  // No second try and no posted message: once the window no longer exists, nothing more is sent to
  // its handle. That matters because Windows may give a handle's value to another window later.
  EXPECT_EQ(windowCalls(desktop()),
            std::vector<std::string>{"SetWindowPlacement 1001 0 0 800 600 4"});
}

TEST_F(PlacementRun, AFailedCallOfThePlacementIsAnErrorOfThatWindow) {
  // The cases fail at different depths: before any placement, because the monitors cannot be read;
  // after the move, when the state is set; and before the move, when the maximised window is to be
  // restored. The text names the step that failed, so the three can be told apart.
  const std::tuple<std::string, std::function<void(FakeDesktop&)>, std::string> cases[] = {
      {R"("position":["0","0","800","600"])",
       [](FakeDesktop& d) { d.monitorsFailure = "EnumDisplayMonitors: Access is denied."; },
       "reading the monitors failed (EnumDisplayMonitors: Access is denied.)"},
      // Moved, but the state cannot be set.
      {R"("position":["0","0","800","600"],"windowstate":"maximized")",
       [](FakeDesktop& d) {
         d.placementRefusal = "SetWindowPlacement: refused";
         // The move itself still works for this window; what it refuses is the change of its
         // state. This takes the runner past the move and lets it fail at the last step.
         d.refusingWindows = {1001};
       },
       "the placement call failed (SetWindowPlacement: refused) and so did setting its state "
       "(Access is denied.)"},
      // A maximised window that cannot be restored before its move.
      {R"("position":["0","0","800","600"],"windowstate":"normal")",
       [](FakeDesktop& d) {
         d.placementRefusal = "SetWindowPlacement: refused";
         d.refusingWindows = {1001};
         // Starting out maximised makes restoring the first step after the refused placement call,
         // so the same refusal now strikes before the move.
         d.windows[0].maximized = true;
         d.windows[0].normalRect = d.windows[0].rect;
       },
       "the placement call failed (SetWindowPlacement: refused) and so did restoring it (Access "
       "is denied.)"},
  };
  for (const auto& [keys, setUp, error] : cases) {
    // Two names that differ in one letter's case: SetUp() builds the fresh desktop, and `setUp`
    // from the case then makes it fail. In the reverse order the failure would be wiped out.
    SetUp();
    setUp(desktop());
    const RunOutput out = run(keys + R"(,"action":"")");
    EXPECT_EQ(out.status, kExitRunnerErrors) << keys;
    EXPECT_EQ(out.errLines(),
              std::vector<std::string>{kError + "Error placing window 1001: " + error})
        << keys;
    // An error and a "Placed window" line exclude each other, also in the case where the window
    // was moved and just its state could not be set.
    for (const std::string& line : entryLines(out, "E")) {
      EXPECT_NE(line.rfind("Placed window", 0), 0u) << out.out;
    }
  }
}

TEST_F(PlacementRun, AMissingMonitorWarnsOnceAndThePrimaryTakesTheWindows) {
  // With the second window visible there are two to place, which is what lets the count below show
  // that the warning comes once for the entry and not once per window.
  desktop().windows[1].visible = true;
  const RunOutput out = run(R"("monitor":3,"position":["0","0","800","600"],"action":"")");
  EXPECT_EQ(out.status, 0);
  const auto lines = entryLines(out, "E");
  const std::string warning =
      kY + "Monitor 3 is not connected, windows go to the primary monitor" + kR;
  // The line is counted and not just looked for, since a repeated warning would pass a plain
  // search.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), warning), 1) << out.out;
  EXPECT_TRUE(contains(lines,
                       "Placed window 1001 on monitor 1 at {Left:0 Top:0 Right:800 "
                       "Bottom:600}, normal"));
  EXPECT_TRUE(contains(lines,
                       "Placed window 1002 on monitor 1 at {Left:0 Top:0 Right:800 "
                       "Bottom:600}, normal"));
}

TEST_F(PlacementRun, TheVisibleFrameIsPlacedWithTheInvisibleBordersAroundIt) {
  // Windows 10 and later draw invisible resize borders (here 7 pixels left,
  // right and bottom) outside the visible frame; placing the outer rectangle
  // would leave a gap of 7 pixels at the work area's left edge. The outer
  // rectangle set is the wanted frame plus the borders.
  desktop().windows[0].invisibleBorders = Rect{7, 0, 7, 7};
  const RunOutput out = run(R"("position":["0","0","50%","100%"],"action":"")");
  // The report names the visible frame, which is what was asked for, while the call takes the
  // outer rectangle. These two must not be mixed up when the window is read back and compared, or
  // each window with borders would seem out of place by 7 pixels.
  EXPECT_TRUE(contains(entryLines(out, "E"),
                       "Placed window 1001 on monitor 1 at {Left:0 Top:0 "
                       "Right:960 Bottom:1040}, normal"));
  // Left is 0 - 7, right 960 + 7 and bottom 1040 + 7. The top stays 0 because there is no
  // invisible border there.
  EXPECT_EQ(windowCalls(desktop()),
            std::vector<std::string>{"SetWindowPlacement 1001 -7 0 967 1047 4"});
  // Where the window manager does not tell the frame (Wine), no correction.
  SetUp();
  run(R"("position":["0","0","50%","100%"],"action":"")");
  EXPECT_EQ(windowCalls(desktop()),
            std::vector<std::string>{"SetWindowPlacement 1001 0 0 960 1040 4"});
}

TEST_F(PlacementRun, PositionsArePhysicalPixelsOnAMonitorOfAnyDpi) {
  // Both programs declare per-monitor DPI awareness, so the system gives and
  // takes physical pixels on every monitor: 800 pixels on the 144 DPI
  // monitor are 800 pixels, not 800 scaled by 1.5.
  run(R"("monitor":2,"position":["0","0","800","600"],"action":"")");
  // The right edge is 1920 + 800 = 2720. Scaled by 1.5 the window would be 1200 wide and end at
  // 3120.
  EXPECT_EQ(windowCalls(desktop()),
            std::vector<std::string>{"SetWindowPlacement 1001 1920 0 2720 600 4"});
}

TEST_F(PlacementRun, AWindowThatDoesNotRespondIsNotPlacedButStillGetsItsAction) {
  desktop().windows[0].hung = true;
  // The window is found unresponsive before any placement call is made, so nothing that waits on
  // its owner is sent for the placement. The run counts as successful.
  const RunOutput out = run(R"("position":["0","0","800","600"],"action":"hide")");
  EXPECT_EQ(out.status, 0);
  EXPECT_TRUE(contains(entryLines(out, "E"),
                       kY + "Window 1001 does not respond within 1.00 seconds, not placed" + kR));
  EXPECT_EQ(windowCalls(desktop()), std::vector<std::string>{"ShowWindow 1001 6"});
}

TEST_F(PlacementRun, TheWatchPlacesAgainAWindowThatMovesAwayAFewTimesAtMost) {
  // The program puts its window back where it was 300 ms after each time it
  // is placed.
  desktop().onSleep = [this, placedAt = std::optional<std::int64_t>()](std::int64_t now) mutable {
    // At the first sleep that finds the window placed the time is noted, and 300 ms later the
    // window is put back. Resetting `placedAt` starts the timing anew for the next placement, so
    // each placement is undone once, after it has been seen in place.
    desktop().changeWindows([&](std::vector<FakeWindow>& windows) {
      // A left edge of 0 is the mark of a placed window, because the window's own place starts at
      // 100.
      if (windows[0].rect.Left != 0) return;
      if (!placedAt) placedAt = now;
      if (now - *placedAt < 300) return;
      windows[0].rect = Rect{100, 50, 900, 650};
      placedAt.reset();
    });
  };
  // Two seconds leave room for the first placement, three repeats and the fourth move that is left
  // alone, at some 300 ms each.
  const RunOutput out = run(R"("position":["0","0","800","600"],"action":"","watch":2000)");
  const auto lines = entryLines(out, "E");
  const std::string moved =
      "Watch: window 1001 moved away from its place (now at {Left:100 "
      "Top:50 Right:900 Bottom:650})";
  for (int i = 1; i <= 3; ++i) {
    EXPECT_TRUE(contains(lines, moved + ", placing it again (" + std::to_string(i) + " of 3)"))
        << out.out;
  }
  // The fourth move is reported in other words and not answered. The limit keeps the watch from
  // fighting the program for its whole length.
  EXPECT_TRUE(
      contains(lines, kY + moved + ", placed again 3 times already, leaving it there" + kR));
  // Four lines: the first placement and the three repeats by the watch.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("Placed window", 0) == 0; }),
            4);
  // Giving up on the window does not end the watch early.
  EXPECT_EQ(lines.back(), "Watch ended");
}

TEST_F(PlacementRun, TheWatchPlacesAgainAWindowWhoseStateChangesButNotOneItMinimised) {
  // By this time the first placement has been seen and reported, so the change is the watch's to
  // find. An earlier one would fall into the placement's own second try.
  onceWhen(
      desktop(), [](std::int64_t now) { return now >= 300; },
      [](std::vector<FakeWindow>& windows) {
        windows[0].maximized = false;
        windows[0].rect = windows[0].normalRect;
      });
  RunOutput out = run(R"("monitor":2,"windowstate":"maximized","action":"","watch":1000)");
  auto lines = entryLines(out, "E");
  EXPECT_TRUE(contains(lines,
                       "Watch: window 1001 is normal instead of maximized, placing it again (1 "
                       "of 3)"))
      << out.out;
  // The watch did not just report the change: the window is maximised again at the end of the run.
  EXPECT_TRUE(window(1001).maximized);

  // With "hide" the action sets the state: the minimised window stays as it
  // is, and it is not placed again either.
  SetUp();
  out = run(R"("monitor":2,"windowstate":"normal","action":"hide","watch":1000)");
  lines = entryLines(out, "E");
  // A watch that compared the minimised window with the "normal" of the entry would report it here
  // and undo the action, again and again.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("Watch: window", 0) == 0; }),
            0)
      << out.out;
  EXPECT_EQ(windowCalls(desktop()), (std::vector<std::string>{
                                        "SetWindowPlacement 1001 2020 50 2820 650 4",
                                        "ShowWindow 1001 6",
                                    }));

  // Restored where it was placed, it is minimised again and not placed
  // again: the placement comes before a window's first action only.
  SetUp();
  // The window is restored to the place it was given, so its position is right and just its state
  // calls for an answer.
  onceWhen(
      desktop(), [](std::int64_t now) { return now >= 300; },
      [](std::vector<FakeWindow>& windows) {
        windows[0].minimized = false;
        windows[0].rect = windows[0].normalRect;
      });
  out = run(R"("monitor":2,"action":"hide","watch":1000)");
  EXPECT_TRUE(
      contains(entryLines(out, "E"), "Watch: window 1001 was restored, minimising it again"))
      << out.out;
  // One placement and two minimising calls. The watch repeats the action for a restored window but
  // not the placement.
  EXPECT_EQ(windowCalls(desktop()), (std::vector<std::string>{
                                        "SetWindowPlacement 1001 2020 50 2820 650 4",
                                        "ShowWindow 1001 6",
                                        "ShowWindow 1001 6",
                                    }));
}

TEST_F(PlacementRun, TheWatchPlacesANewWindowBeforeItsAction) {
  desktop().windows.push_back({1003, 4312, true, {300, 300, 700, 600}, "Later"});
  // The window appears 400 ms into the run, after the first round over the windows and well within
  // the watch of 1000 ms, so it is the watch that has to find it.
  desktop().windows.back().appearsAt = 400;
  const RunOutput out = run(R"("position":["0","0","800","600"],"action":"hide","watch":1000)");
  const auto calls = windowCalls(desktop());
  const auto placedAt =
      std::find(calls.begin(), calls.end(), "SetWindowPlacement 1003 0 0 800 600 4");
  // The positions in the list of calls stand for the order in time. Placing comes first so that
  // the window, once restored, is where the entry wants it.
  const auto hiddenAt = std::find(calls.begin(), calls.end(), "ShowWindow 1003 6");
  ASSERT_NE(placedAt, calls.end()) << out.out;
  EXPECT_LT(placedAt, hiddenAt);
}

TEST_F(PlacementRun, WrongValuesStopTheRunNamingTheEntryAndTheKey) {
  // The keys of a disabled entry are checked as well, as the `startstate` case shows. The text
  // after the entry's name is the same message that the key checks give.
  const std::pair<std::string, std::string> cases[] = {
      {R"("position":["0","0","0","10"])",
       "Error checking entry 2 'E': position: the width '0' must be more than 0"},
      {R"("monitor":-2)",
       "Error checking entry 2 'E': monitor: -2 is negative (1 is the primary "
       "monitor, 0 the monitor the window is on)"},
      {R"("windowstate":"max")",
       R"(Error checking entry 2 'E': windowstate: 'max' is not "normal", "maximized" or "minimized")"},
      {R"("startstate":"hidden","disabled":true)",
       R"(Error checking entry 2 'E': startstate: 'hidden' is not "normal", "minimized" or "maximized")"},
      {R"("position":["2147483647","0","100","100"])",
       "Error checking entry 2 'E': position: the left '2147483647' plus the width '100' is "
       "outside the screen's 32-bit coordinates"},
  };
  for (const auto& [keys, error] : cases) {
    SetUp();
    // The configuration is written out here instead of using run(), because a valid entry has to
    // come first. It makes the wrong one number 2 and would be started if the entries were checked
    // one at a time just before they run.
    configure(desktop(),
              R"({"entries":[{"name":"Fine","path":"C:/e/editor.exe"},
                 {"name":"E","path":"C:/e/editor.exe","procname":"editor.exe",)" +
                  keys + "}]}",
              {"C:/e/editor.exe"});
    const RunOutput out = runStartlets(desktop());
    // A wrong value ends the run with another status than a window that could not be placed, which
    // gives kExitRunnerErrors.
    EXPECT_EQ(out.status, kExitDriverFailed) << keys;
    EXPECT_EQ(out.errLines(), std::vector<std::string>{kError + error}) << keys;
    // The valid first entry was not started either: the whole configuration is checked before
    // anything is launched or moved.
    EXPECT_TRUE(desktop().launches().empty());
    EXPECT_TRUE(windowCalls(desktop()).empty());
  }
}

TEST(StartState, ReachesTheStartedProgram) {
  // -1 stands for a launch without a show command. The first pair spells out its type, and the
  // others in the list take it from there.
  for (const auto& [state, show] :
       {std::pair<std::string, int>{"minimized", 7}, {"maximized", 3}, {"normal", 1}, {"", -1}}) {
    FakeDesktop desktop;
    configure(desktop,
              R"({"entries":[{"name":"S","path":"C:/s.exe","startstate":")" + state + R"("}]})",
              {"C:/s.exe"});
    runStartlets(desktop);
    ASSERT_EQ(desktop.launches().size(), 1u);
    // An optional: a launch without a start state must carry no show command at all, and not a
    // default number that would override what the program does by itself.
    const auto given = desktop.launches()[0].showWindow;
    EXPECT_EQ(given ? int{*given} : -1, show) << state;
  }
}

TEST_F(PlacementRun, CheckShowsThePlacementAndTheStartState) {
  // The entries cover the forms of the report: a program that runs already, a monitor that is not
  // connected, a state without a place, and a monitor without a position. The first alone has a
  // `procname` matching the running process, so the others count as not running although their
  // path is the same.
  configure(desktop(), R"({"entries":[
      {"name":"Left","path":"C:/e/editor.exe","procname":"editor.exe","monitor":1,
       "position":["0","0","50%","100%"],"startstate":"maximized"},
      {"name":"Gone","path":"C:/e/editor.exe","monitor":3,"position":["10","10","800","600"],
       "windowstate":"maximized","startstate":"minimized"},
      {"name":"Here","path":"C:/e/editor.exe","windowstate":"minimized","action":"close"},
      {"name":"Moved","path":"C:/e/editor.exe","monitor":2,"watch":5000}]})",
            {"C:/e/editor.exe"});
  desktop().env = {"SystemRoot=C:\\Windows"};
  const CheckOutput result = checkConfiguration(desktop());
  EXPECT_EQ(result.status, 0) << result.err;
  // The complete report is compared. A rectangle is given only where it can be worked out without
  // a window: entry 2 falls back to the primary, so 10 + 800 = 810. Entry 4 says "keeping their
  // size", because its result depends on each window. A start state has no effect on entry 1,
  // since nothing is started for it.
  EXPECT_EQ(result.report,
            "Configuration startlets.json: 4 entries\n"
            "Entry 1 'Left': already running with pids: 4312\n"
            "    start state: maximized (no effect: the program runs already)\n"
            "    place windows: on monitor 1 at left 0, top 0, width 50%, height 100% of its "
            "work area, now {Left:0 Top:0 Right:960 Bottom:1040}; state unchanged\n"
            "    windows: nothing (no action)\n"
            "Entry 2 'Gone': not running, would start 'C:/e/editor.exe'\n"
            "    program: C:/e/editor.exe\n"
            "    command line: C:/e/editor.exe\n"
            "    working directory: (the current one)\n"
            "    start state: minimized (show command 7)\n"
            "    then: wait 0.00 seconds\n"
            "    place windows: on monitor 3 (not connected: on the primary monitor instead) at "
            "left 10, top 10, width 800, height 600 of its work area, now {Left:10 Top:10 "
            "Right:810 Bottom:610}; then maximized\n"
            "    windows: nothing (no action)\n"
            "Entry 3 'Here': not running, would start 'C:/e/editor.exe'\n"
            "    program: C:/e/editor.exe\n"
            "    command line: C:/e/editor.exe\n"
            "    working directory: (the current one)\n"
            "    then: wait 0.00 seconds\n"
            "    place windows: on the monitor each is on; then minimized\n"
            "    windows: close\n"
            "Entry 4 'Moved': not running, would start 'C:/e/editor.exe'\n"
            "    program: C:/e/editor.exe\n"
            "    command line: C:/e/editor.exe\n"
            "    working directory: (the current one)\n"
            "    then: wait 0.00 seconds\n"
            "    place windows: on monitor 2, keeping their size; state unchanged\n"
            "    windows: nothing (no action)\n"
            "    then watch 5.00 seconds for new and restored windows, and windows that leave "
            "their place\n"
            "The configuration is valid and every path exists. Nothing was started.\n");
  // The check works out places and reads the monitors but must leave the windows as they are.
  EXPECT_TRUE(windowCalls(desktop()).empty());

  // Monitors that cannot be read are said, and nothing is placed on them.
  SetUp();
  configure(desktop(),
            R"({"entries":[{"name":"Left","path":"C:/e/editor.exe","monitor":1,
                "position":["0","0","50%","100%"]}]})",
            {"C:/e/editor.exe"});
  desktop().env = {"SystemRoot=C:\\Windows"};
  desktop().monitorsFailure = "EnumDisplayMonitors: Access is denied.";
  const CheckOutput failed = checkConfiguration(desktop());
  // The failure stands once, right under the heading and before the entries. Just this part is
  // searched for, so the test does not fix how the entry itself is worded without monitors.
  EXPECT_NE(failed.report.find("Configuration startlets.json: 1 entry\n"
                               "The monitors could not be read: EnumDisplayMonitors: Access is "
                               "denied.\n"),
            std::string::npos)
      << failed.report;
}

}  // namespace
}  // namespace startlets::testing
