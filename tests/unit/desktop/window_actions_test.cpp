// The window actions against the in-memory desktop: the one table that the
// runner, the watch and --check walk; the click that presses the button only
// when it lands on its window; the click posted without the cursor; and the
// requests that the system refuses.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include "run_harness.hpp"
#include "startlets/desktop/window_actions.hpp"

namespace startlets::testing {
namespace {

int count(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

// Whether any call starts with one of `prefixes`.
bool anyCallStartsWith(FakeDesktop& desktop, std::initializer_list<std::string> prefixes) {
  for (const std::string& call : desktop.calls()) {
    for (const std::string& prefix : prefixes) {
      if (call.rfind(prefix, 0) == 0) return true;
    }
  }
  return false;
}

// tray.exe (77) has window 3001, outer rectangle 5,5 to 50,50 with its
// client area from 8,20; other.exe (99) has window 9001 over the same place.
// A test that runs several cases takes a fresh desktop for each.
class WindowActionsTest : public ::testing::Test {
 protected:
  void SetUp() override { freshDesktop(); }
  FakeDesktop& desktop() { return *desktop_; }
  FakeDesktop& freshDesktop() {
    desktop_ = std::make_unique<FakeDesktop>();
    desktop_->processes = {processEntry(4, 0, u"System"), processEntry(77, 4, u"tray.exe"),
                           processEntry(99, 4, u"other.exe")};
    desktop_->windows = {{3001, 77, true, {5, 5, 50, 50}}, {9001, 99, true, {0, 0, 200, 200}}};
    desktop_->windows[0].title = "Tray";
    desktop_->windows[0].client = {8, 20, 47, 47};
    desktop_->windows[1].title = "Notification";
    return *desktop_;
  }
  // Adopts tray.exe with `action` and the extra keys `more` (",..." or "").
  RunOutput runAction(const std::string& action, const std::string& more = "") {
    configure(desktop(),
              concat(R"({"entries":[{"name":"E","path":"C:/e.exe","procname":"tray.exe",)",
                     R"("action":")", action, "\"", more, "}]}"),
              {"C:/e.exe"});
    return runStartlets(desktop());
  }
  void addChild(WindowHandle handle, WindowHandle parent, Rect rect, std::string title,
                std::string className) {
    FakeWindow child{handle, 77, true, rect};
    child.parent = parent;
    child.title = std::move(title);
    child.className = std::move(className);
    desktop().windows.push_back(child);
  }

 private:
  std::unique_ptr<FakeDesktop> desktop_;
};

TEST_F(WindowActionsTest, TheRunnerActsByTheTableRowOfTheName) {
  std::set<std::string_view> names;
  for (const WindowAction& action : windowActions()) {
    EXPECT_TRUE(names.insert(action.name).second) << "twice: " << action.name;
    EXPECT_EQ(findWindowAction(action.name), &action);
    freshDesktop().windows = {desktop().windows[0], {3002, 77, false, {}}};
    const RunOutput run = runAction(std::string(action.name), R"(,"actionparams":["10","30"])");
    EXPECT_EQ(run.status, 0) << action.name << run.err;
    const auto lines = entryLines(run, "E");
    EXPECT_TRUE(contains(lines, concat(kG, action.heading, 77, kR))) << action.name;
    EXPECT_TRUE(contains(lines, concat(kY, "Window 3002", action.invisibleNote, kR)))
        << action.name;
    // The visible window got something; the invisible one nothing.
    EXPECT_FALSE(desktop().calls().empty()) << action.name;
    for (const std::string& call : desktop().calls()) {
      EXPECT_EQ(call.find(" 3002"), std::string::npos) << action.name << ": " << call;
    }
  }
  EXPECT_EQ(names, (std::set<std::string_view>{"hide", "close", "click", "postclick"}));
  EXPECT_EQ(actionNamesText(), "hide, close, click or postclick");
  for (const char* unknown : {"", "Hide", "post click", "clicks"}) {
    EXPECT_EQ(findWindowAction(unknown), nullptr) << unknown;
  }
}

TEST_F(WindowActionsTest, ClickPressesNothingWhenAnotherWindowStaysInFront) {
  const struct Case {
    WindowHandle front;
    std::string why;
  } cases[] = {
      {9001, "window 9001 'Notification' (other.exe) is in front instead"},
      {0, "no window is in front"},
      {9100, "window 9100 '' (process 555) is in front instead"},  // not in the process list
  };
  for (const Case& c : cases) {
    freshDesktop().windows.push_back({9100, 555, false, {}});
    desktop().foreground = c.front;
    desktop().foregroundLocked = true;  // the system keeps the window in front where it is
    const RunOutput run = runAction("click", R"(,"actionparams":["10","30"])");
    EXPECT_EQ(run.status, kExitRunnerErrors) << c.why;
    EXPECT_EQ(run.errLines(),
              std::vector<std::string>{
                  concat(kError, "Error clicking window 3001: ", c.why, "; nothing clicked")});
    EXPECT_TRUE(contains(desktop().calls(), "SetCursorPos 15 35"));
    EXPECT_FALSE(anyCallStartsWith(desktop(), {"mouse_event"})) << c.why;
  }
}

TEST_F(WindowActionsTest, ClickPressesNothingWhereAWindowOfAnotherProgramCoversThePosition) {
  desktop().windows[1].topmost = true;
  RunOutput run = runAction("click", R"(,"actionparams":["10","30"])");
  EXPECT_EQ(run.status, kExitRunnerErrors);
  EXPECT_EQ(
      run.errLines(),
      std::vector<std::string>{kError + "Error clicking window 3001: window 9001 'Notification' "
                                        "(other.exe) covers the position 15, 35; nothing clicked"});
  EXPECT_FALSE(anyCallStartsWith(desktop(), {"mouse_event"}));

  // Brought to the front, the window is over the other one: the click goes.
  desktop().windows[1].topmost = false;
  run = runAction("click", R"(,"actionparams":["10","30"])");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(count(desktop().calls(), "mouse_event 2 15 35"), 1);
  EXPECT_EQ(count(desktop().calls(), "mouse_event 4 15 35"), 1);
}

// The press of the button events lands wherever the cursor is: a cursor
// that is not at the checked point just before the press means nothing is
// pressed, and one moved while the button is down still gets the release.
TEST_F(WindowActionsTest, ACursorNotAtTheCheckedPointPressesNothingOrIsReleasedAndReported) {
  using Event = FakeDesktop::ButtonEvent;
  const ScreenPoint point{15, 35};  // window 3001's corner 5, 5 plus 10, 30
  const ScreenPoint hand{300, 400};
  const struct Case {
    const char* what;
    std::function<void(FakeDesktop&)> meanwhile;  // at each pause's end
    std::string error;
    std::vector<Event> buttons;
  } cases[] = {
      {"the hand moves the cursor before the press",
       [&](FakeDesktop& d) {
         // The cursor was put at the point; the button is not down yet.
         if (!d.buttonHeld() && d.buttonEvents().empty() &&
             contains(d.calls(), "SetCursorPos 15 35")) {
           d.moveCursorByHand(hand);
         }
       },
       "the cursor is at 300, 400 instead of 15, 35; nothing clicked",
       {}},
      {"the hand moves the cursor while the button is down",
       [&](FakeDesktop& d) {
         if (d.buttonHeld()) d.moveCursorByHand(hand);
       },
       "pressed at 15, 35, but the cursor is at 300, 400 at the release; released elsewhere",
       {{kLeftButtonDown, point}, {kLeftButtonUp, hand}}},
      {"the cursor cannot be read before the release",
       [&](FakeDesktop& d) {
         if (d.buttonHeld()) d.failCursorReads("Access is denied.");
       },
       "pressed at 15, 35, but the cursor position could not be read before the release "
       "(Access is denied.); released wherever the cursor was",
       {{kLeftButtonDown, point}, {kLeftButtonUp, point}}},
      {"the cursor cannot be read before the press",
       [&](FakeDesktop& d) { d.failCursorReads("Access is denied."); },
       "the cursor position could not be read: Access is denied.; nothing clicked",
       {}},
  };
  for (const Case& c : cases) {
    FakeDesktop& d = freshDesktop();
    d.windows[1].rect = {100, 100, 300, 300};  // beside window 3001, not over it
    d.onSleep = [&](std::int64_t) { c.meanwhile(d); };
    const RunOutput run = runAction("click", R"(,"actionparams":["10","30"])");
    EXPECT_EQ(run.status, kExitRunnerErrors) << c.what;
    EXPECT_EQ(run.errLines(),
              std::vector<std::string>{concat(kError, "Error clicking window 3001: ", c.error)})
        << c.what;
    EXPECT_EQ(d.buttonEvents(), c.buttons) << c.what;
    EXPECT_FALSE(d.buttonHeld()) << c.what;
    EXPECT_TRUE(contains(run.outLines(), "Clicking window 3001 at 15, 35")) << c.what;
  }
}

TEST_F(WindowActionsTest, ACursorThatCannotBeMovedOrStopsShortOfThePointPressesNothing) {
  // The system refuses to move the cursor (the desktop is locked).
  desktop().cursorMoveFailure = "Access is denied.";
  RunOutput run = runAction("click", R"(,"actionparams":["10","30"])");
  EXPECT_EQ(run.status, kExitRunnerErrors);
  EXPECT_EQ(
      run.errLines(),
      std::vector<std::string>{kError + "Error clicking window 3001: the cursor could not be moved "
                                        "to 15, 35: Access is denied.; nothing clicked"});
  EXPECT_TRUE(desktop().buttonEvents().empty());

  // A window partly beyond the screen's right edge (1920): the system stops
  // the cursor at the edge, short of the point.
  FakeDesktop& d = freshDesktop();
  d.windows[0].rect = {1900, 5, 2000, 50};
  run = runAction("click", R"(,"actionparams":["50","30"])");
  EXPECT_EQ(run.status, kExitRunnerErrors);
  EXPECT_EQ(run.errLines(), std::vector<std::string>{
                                kError + "Error clicking window 3001: the cursor is at 1919, 35 "
                                         "instead of 1950, 35; nothing clicked"});
  EXPECT_TRUE(d.buttonEvents().empty());
}

TEST_F(WindowActionsTest, TwoRunnersClickingAtOnceEachPressAndReleaseAtTheirOwnPoint) {
  using Event = FakeDesktop::ButtonEvent;
  desktop().windows[1].rect = {100, 100, 300, 300};  // beside window 3001, not over it
  // The first press waits for the other runner to move the cursor or to
  // wait for the mouse.
  desktop().clicksMeet = true;
  configure(desktop(),
            R"({"entries":[{"name":"A","path":"C:/e.exe","procname":"tray.exe","action":"click",)"
            R"("actionparams":["10","30"]},{"name":"B","path":"C:/e.exe","procname":"other.exe",)"
            R"("action":"click","actionparams":["20","40"]}]})",
            {"C:/e.exe"});
  const RunOutput run = runStartlets(desktop());
  EXPECT_FALSE(desktop().clicksMissedEachOther());
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<Event> buttons = desktop().buttonEvents();
  // Either runner may click first; each press and its release are together.
  const Event a[] = {{kLeftButtonDown, {15, 35}}, {kLeftButtonUp, {15, 35}}};
  const Event b[] = {{kLeftButtonDown, {120, 140}}, {kLeftButtonUp, {120, 140}}};
  const std::vector<Event> aFirst = {a[0], a[1], b[0], b[1]};
  const std::vector<Event> bFirst = {b[0], b[1], a[0], a[1]};
  EXPECT_EQ(buttons, !buttons.empty() && buttons.front() == a[0] ? aFirst : bFirst);
  EXPECT_FALSE(desktop().buttonHeld());
}

TEST_F(WindowActionsTest, AnUnreadableWindowRectangleClicksNothing) {
  for (const char* action : {"click", "postclick"}) {
    FakeDesktop& d = freshDesktop();
    d.vanishedWindows = {3001};
    const RunOutput run = runAction(action, R"(,"actionparams":["10","30"])");
    EXPECT_EQ(run.status, kExitRunnerErrors) << action;
    EXPECT_EQ(run.errLines(),
              std::vector<std::string>{
                  kError + "Error clicking window 3001: its rectangle could not be read: "
                           "Invalid window handle.; nothing clicked"})
        << action;
    EXPECT_FALSE(anyCallStartsWith(
        d, {"SetForegroundWindow", "SetCursorPos", "mouse_event", "PostMessageA"}))
        << action;
    for (const std::string& line : run.outLines()) {
      EXPECT_EQ(line.find("Window rect:"), std::string::npos) << action << ": " << line;
    }
  }
}

TEST_F(WindowActionsTest, PostclickPostsTheClickToTheDeepestVisibleEnabledChildWithoutTheCursor) {
  addChild(3005, 3001, {10, 22, 40, 40}, "OK", "Button");
  addChild(3006, 3005, {12, 24, 20, 30}, "", "Static");  // over the button, but disabled
  desktop().windows.back().enabled = false;
  addChild(3007, 3001, {10, 22, 40, 40}, "", "Edit");  // over the button, but invisible
  desktop().windows.back().visible = false;
  const struct Case {
    const char* params;
    const char* point;
    std::string receiver;
    WindowHandle target;
    std::intptr_t position;  // client x in the low 16 bits, y in the high ones
  } cases[] = {
      {R"(["10","20"])", "15, 25", "its child window 3005 'OK' (class 'Button') at 5, 3", 3005,
       3 << 16 | 5},
      {R"(["5","40"])", "10, 45", "the window itself at 2, 25", 3001, 25 << 16 | 2},
  };
  for (const Case& c : cases) {
    const std::vector<FakeWindow> windows = desktop().windows;
    freshDesktop().windows = windows;
    const RunOutput run = runAction("postclick", concat(R"(,"actionparams":)", c.params));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(entryLines(run, "E"),
                         concat("Posted a click to window 3001 at ", c.point, ", to ", c.receiver)))
        << run.out;
    // What the window and its controls were sent: the mouse moving there,
    // the button going down and up.
    std::vector<std::string> posted;
    for (const std::string& call : desktop().calls()) {
      if (call.rfind("PostMessageA ", 0) == 0) posted.push_back(call);
    }
    EXPECT_EQ(posted,
              (std::vector<std::string>{concat("PostMessageA ", c.target, " 512 0 ", c.position),
                                        concat("PostMessageA ", c.target, " 513 1 ", c.position),
                                        concat("PostMessageA ", c.target, " 514 0 ", c.position)}));
  }
}

TEST_F(WindowActionsTest, PostclickReachesAChildOfAChildAndNotTheCursorOrTheForeground) {
  addChild(3005, 3001, {10, 22, 40, 40}, "", "Panel");
  addChild(3006, 3005, {12, 24, 20, 30}, "Go", "Button");
  desktop().foregroundLocked = true;  // no matter: nothing is brought to the front
  const RunOutput run = runAction("postclick", R"(,"actionparams":["10","20"])");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(contains(entryLines(run, "E"),
                       "Posted a click to window 3001 at 15, 25, to its child window 3006 'Go' "
                       "(class 'Button') at 3, 1"));
  EXPECT_FALSE(anyCallStartsWith(
      desktop(), {"SetForegroundWindow", "SetCursorPos", "mouse_event", "Sleep", "GetForeground"}));
}

TEST_F(WindowActionsTest, PostclickOutsideTheClientAreaOrRefusedIsAnErrorLine) {
  // The title bar: above the client area, which starts at y 20.
  RunOutput run = runAction("postclick", R"(,"actionparams":["10","5"])");
  EXPECT_EQ(run.status, kExitRunnerErrors);
  EXPECT_EQ(run.errLines(),
            std::vector<std::string>{
                kError + "Error clicking window 3001: the position 15, 10 is outside its "
                         "client area (on its title bar or frame, or beyond the window); "
                         "nothing clicked"});
  EXPECT_FALSE(anyCallStartsWith(desktop(), {"PostMessageA"}));

  // A window of higher rights refuses posted messages.
  addChild(3005, 3001, {10, 22, 40, 40}, "OK", "Button");
  desktop().refusingWindows = {3005};
  run = runAction("postclick", R"(,"actionparams":["10","20"])");
  EXPECT_EQ(run.errLines(),
            std::vector<std::string>{kError +
                                     "Error clicking window 3001: window 3005 refused the posted "
                                     "click: Access is denied."});
  EXPECT_FALSE(contains(entryLines(run, "E"),
                        "Posted a click to window 3001 at 15, 25, to its child window 3005 'OK' "
                        "(class 'Button') at 5, 3"));
}

TEST_F(WindowActionsTest, PostclickTakesTheClickParametersAndTheirErrors) {
  const RunOutput run = runAction("postclick", R"(,"actionparams":["7"])");
  EXPECT_EQ(run.status, kExitRunnerErrors);
  ASSERT_EQ(run.errLines().size(), 1u);
  EXPECT_EQ(run.errLines()[0].rfind(kError + "Not enough action params for postclick: &{{E ", 0),
            0u)
      << run.errLines()[0];
  EXPECT_TRUE(desktop().calls().empty());
}

TEST_F(WindowActionsTest, RefusedMinimiseAndCloseRequestsAreErrorLinesWithTheSystemsMessage) {
  desktop().refusingWindows = {3001};
  RunOutput run = runAction("hide");
  EXPECT_EQ(run.status, kExitRunnerErrors);
  EXPECT_EQ(run.errLines(),
            std::vector<std::string>{kError + "Error minimising window 3001: Access is denied."});
  run = runAction("close");
  EXPECT_EQ(run.errLines(),
            std::vector<std::string>{kError + "Error closing window 3001: Access is denied."});
}

TEST_F(WindowActionsTest, TheWatchPostsAClickToEachNewWindowOnce) {
  FakeWindow later{3010, 77, true, {300, 300, 400, 400}};
  later.appearsAt = 400;
  desktop().windows.push_back(later);
  const RunOutput run = runAction("postclick", R"(,"actionparams":["10","30"],"watch":1000)");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(
      contains(entryLines(run, "E"), "Watch: posting a click to new window 3010 of process 77"));
  const auto calls = desktop().calls();
  EXPECT_EQ(count(calls, "PostMessageA 3001 513 1 983047"), 1);   // 7, 15 in window 3001
  EXPECT_EQ(count(calls, "PostMessageA 3010 513 1 1966090"), 1);  // 10, 30 in window 3010
}

}  // namespace
}  // namespace startlets::testing
