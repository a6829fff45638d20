// An entry's layouts: checked at start-up with the entry, the layout and the
// key named; chosen by the monitors at each placement; shown by --check.
#include <gtest/gtest.h>

#include <algorithm>

#include "run_harness.hpp"
#include "startlets/commands/check_report.hpp"
#include "startlets/run/entry_plan.hpp"

namespace startlets::testing {
namespace {

// A laptop's own screen, and a larger monitor right of it (as docked).
const MonitorInfo kLaptop{{0, 0, 1366, 768}, {0, 0, 1366, 728}, true, 96};
// The laptop's screen while docked: the same rectangles, but not the primary. The second
// rectangle, 40 pixels shorter, is the work area that positions are measured in, so a height of
// 100% gives 728 and not 768.
const MonitorInfo kLaptopAside{{0, 0, 1366, 768}, {0, 0, 1366, 728}, false, 96};
// Its width is 3286 - 1366 = 1920 and its height 1080, which is the size that
// "primary":"1920x1080" is compared with.
const MonitorInfo kDockPrimary{{1366, 0, 3286, 1080}, {1366, 0, 3286, 1040}, true, 96};

// The plans of a file's entries, as a run checks them.
Result<std::vector<EntryPlan>> plansOf(const std::string& json) {
  // The decoder collects the keys it does not know here, and planEntries receives them together
  // with the entries.
  std::vector<UnknownKey> unknownKeys;
  auto decoded = decodeStartlets(json, unknownKeys);
  // A decoding error becomes the result's own error, so a test sees it through ok() just like an
  // error from the planning.
  if (!decoded) return decoded.error();
  // A file without "entries" is planned as an empty list, so a test that takes front() must supply
  // at least one entry.
  return planEntries(decoded.value().Entries.value_or(std::vector<Entry>{}), {}, unknownKeys);
}

// Layouts are tried in file order and the first match wins. With both docked monitors all three
// layouts hold, and the answer is still index 0. When none holds, the entry's own keys are used.
TEST(LayoutChoice, TheFirstLayoutWhoseConditionsAllHoldElseTheEntrysOwnKeys) {
  // The third layout is written "PRIMARY":"1920X1080" on purpose: neither the key nor the x in the
  // size depends on case.
  const auto plans = plansOf(R"({"entries":[{"name":"Mail","windowstate":"maximized","layouts":[
      {"monitors":2,"primary":"1920x1080","monitor":2,"position":["0","0","50%","100%"]},
      {"monitors":2,"windowstate":"normal"},
      {"PRIMARY":"1920X1080","monitor":1}]}]})");
  ASSERT_TRUE(plans.ok()) << plans.error().message;
  // A reference into plans, which lives until the end of the test; the comparison of addresses
  // below relies on that.
  const EntryPlan& plan = plans.value().front();
  const struct {
    const char* name;
    std::vector<MonitorInfo> monitors;
    // An index into plan.layouts, counted from 0, whereas messages and --check count layouts from
    // 1. Empty means that the entry's own placement applies.
    std::optional<std::size_t> layout;
  } cases[] = {
      {"docked: both conditions of the first hold", {kLaptopAside, kDockPrimary}, 0},
      {"two monitors, another primary: the second", {kLaptop, kDockPrimary}, 1},
      {"the dock's monitor alone: the third", {kDockPrimary}, 2},
      {"the laptop alone: none", {kLaptop}, std::nullopt},
      {"no primary named: the first monitor counts as it", {kDockPrimary, kLaptop}, 0},
      {"monitors not read: none", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::vector<MonitorInfo> monitors = c.monitors;
    // The wording of the case's name selects this step, so keep its "no primary" start. With every
    // flag cleared, the monitor listed first stands in as primary; that is kDockPrimary,
    // 1920x1080, and layout 0 holds.
    if (std::string(c.name).starts_with("no primary")) {
      for (MonitorInfo& monitor : monitors) monitor.primary = false;
    }
    EXPECT_EQ(plan.layoutFor(monitors), c.layout) << c.name;
    const PlacementRequest& expected =
        c.layout ? plan.layouts[*c.layout].placement : plan.placement;
    // Addresses are compared, not contents: placementFor has to hand out the plan's own request,
    // the chosen layout's or the entry's, and an equal copy would fail.
    EXPECT_EQ(&plan.placementFor(monitors), &expected) << c.name;
  }
}

// places() does not look at the monitors of now: one placing layout anywhere in the list is
// enough, even if it does not apply at present. "monitor":0 leaves a window on the monitor it is
// on, so alone it places nothing, while "monitor":2 or a window state does.
TEST(LayoutChoice, AnEntryPlacesWhenItsOwnKeysOrAnyLayoutPlace) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"name":"A"})", false},
      {R"({"name":"A","layouts":[]})", false},
      {R"({"name":"A","layouts":[{"monitors":1,"monitor":0}]})", false},
      {R"({"name":"A","layouts":[{"monitors":1,"monitor":0},{"monitors":2,"monitor":2}]})", true},
      {R"({"name":"A","windowstate":"normal","layouts":[{"monitors":1,"monitor":0}]})", true},
  };
  for (const auto& [entry, places] : cases) {
    const auto plans = plansOf(std::string(R"({"entries":[)") + entry + "]}");
    ASSERT_TRUE(plans.ok()) << plans.error().message;
    EXPECT_EQ(plans.value().front().places(), places) << entry;
  }
}

// The faulty entry is disabled and the one before it is fine, yet nothing is launched: layouts are
// checked for disabled entries too, and before the first start.
TEST(LayoutStartup, AWrongLayoutStopsTheRunNamingTheEntryTheLayoutAndTheKey) {
  // The first string is the tail of entry 2's JSON, the second the message after "entry 2 'E': ".
  // A zero in a size, a zero count of monitors and a zero width are refused alike, and a "comment"
  // or "_note" key counts neither as a condition nor as a placement key.
  const std::pair<std::string, std::string> cases[] = {
      {R"("layouts":[{"monitors":1,"monitor":1},{"monitorz":2,"monitor":2}])",
       "layout 2: 'monitorz' at line 2, column 93 is neither a condition (\"monitors\" or "
       "\"primary\") nor a placement key (\"monitor\", \"position\" or \"windowstate\"); did "
       "you mean 'monitors'?"},
      {R"("layouts":[{"primary":"1920*1080","monitor":1}])",
       "layout 1: primary: '1920*1080' is not a size in pixels such as \"1920x1080\""},
      {R"("layouts":[{"primary":"0x1080","monitor":1}])",
       "layout 1: primary: '0x1080' is not a size in pixels such as \"1920x1080\""},
      {R"("layouts":[{"primary":"1920x","monitor":1}])",
       "layout 1: primary: '1920x' is not a size in pixels such as \"1920x1080\""},
      {R"("layouts":[{"monitors":0,"monitor":1}])", "layout 1: monitors: 0 must be 1 or more"},
      {R"("layouts":[{"monitor":2,"comment":"docked"}])",
       "layout 1: gives no condition (\"monitors\" or \"primary\")"},
      {R"("layouts":[{"monitors":2,"_note":"no placement"}])",
       "layout 1: gives no placement key (\"monitor\", \"position\" or \"windowstate\")"},
      {R"("layouts":[{"monitors":2,"position":["0","0","0","10"]}])",
       "layout 1: position: the width '0' must be more than 0"},
      {R"("layouts":[{"monitors":2,"windowstate":"max"}])",
       R"(layout 1: windowstate: 'max' is not "normal", "maximized" or "minimized")"},
      {R"("layouts":[{"monitors":2,"monitor":-1}])",
       "layout 1: monitor: -1 is negative (1 is the primary monitor, 0 the monitor the window "
       "is on)"},
      {R"("action":"click","actionparams":["1","1"],"layouts":[{"monitors":2,"windowstate":"minimized"}])",
       "layout 1: windowstate 'minimized' and action 'click' contradict: every window is "
       "minimised before its action, and a click needs the window shown"},
  };
  for (const auto& [keys, error] : cases) {
    FakeDesktop desktop;
    configure(desktop,
              R"({"entries":[{"name":"Fine","path":"C:/e/editor.exe"},
{"name":"E","path":"C:/e/editor.exe","disabled":true,)" +
                  keys + "}]}",
              {"C:/e/editor.exe"});
    const RunOutput out = runStartlets(desktop);
    EXPECT_EQ(out.status, kExitDriverFailed) << keys;
    // The whole list is compared, so the run must stop with exactly one error line.
    EXPECT_EQ(out.errLines(),
              std::vector<std::string>{kError + "Error checking entry 2 'E': " + error})
        << keys;
    EXPECT_TRUE(desktop.launches().empty()) << keys;
  }
}

// The runner's calls that moved windows.
std::vector<std::string> placementCalls(FakeDesktop& desktop) {
  std::vector<std::string> out;
  for (const std::string& call : desktop.calls()) {
    // rfind with position 0 can match only at the start, so this is a test for a prefix. The calls
    // keep the order in which they were made.
    if (call.rfind("SetWindowPlacement", 0) == 0) out.push_back(call);
  }
  return out;
}

// A docked desktop on which mail.exe already runs as pid 4312 and owns window 1001. The entry
// finds it by its procname, so these runs place an existing window and do not depend on a start.
class LayoutRun : public ::testing::Test {
 protected:
  FakeDesktop desktop;
  // Also called in the middle of a test, to put the window and the monitors back to their docked
  // state before a second run.
  void SetUp() override {
    desktop.processes = {processEntry(4, 0, u"System"), processEntry(4312, 4, u"mail.exe")};
    desktop.monitorList = {kLaptopAside, kDockPrimary};
    desktop.windows = {{1001, 4312, true, {100, 50, 900, 650}, "Mail"}};
  }
  // The keys are pasted in after a comma, so they must begin with a key and not with a comma of
  // their own.
  RunOutput run(const std::string& keys) {
    configure(
        desktop,
        R"({"entries":[{"name":"M","path":"C:/m/mail.exe","procname":"mail.exe",)" + keys + "}]}",
        {"C:/m/mail.exe"});
    return runStartlets(desktop);
  }
};

// The entry's own position is in pixels and the layout's in percent, so the resulting rectangle
// shows which one was used. On the laptop's work area, 50% of 1366 is 683 for both the left edge
// and the width, which gives 683 to 1366 across and 0 to 728 down.
constexpr const char* kDockedLayout =
    R"("position":["0","0","800","600"],"action":"","layouts":[
       {"monitors":2,"monitor":2,"position":["50%","0","50%","100%"]}])";

TEST_F(LayoutRun, AWindowIsPlacedByTheLayoutThatHoldsForTheMonitorsOfNow) {
  RunOutput out = run(kDockedLayout);
  EXPECT_EQ(out.status, 0) << out.out;
  // Monitor 2 is the laptop's (monitor 1 is the primary): the right half of it.
  EXPECT_TRUE(contains(entryLines(out, "M"),
                       "Placed window 1001 on monitor 2 at {Left:683 Top:0 Right:1366 "
                       "Bottom:728}, normal"))
      << out.out;

  // Undocked, no layout holds: the entry's own keys.
  SetUp();
  desktop.monitorList = {kLaptop};
  out = run(kDockedLayout);
  EXPECT_TRUE(contains(entryLines(out, "M"),
                       "Placed window 1001 on monitor 1 at {Left:0 Top:0 Right:800 "
                       "Bottom:600}, normal"))
      << out.out;
}

TEST_F(LayoutRun, TheWatchPlacesAgainByTheLayoutOfTheMonitorsItSeesThen) {
  // Undocked while watched: the dock's monitor goes, and the system moves
  // the window onto the monitor that is left.
  desktop.onSleep = [this](std::int64_t now) {
    // The clock is in milliseconds. Nothing changes before 300, which leaves time for the docked
    // placement; once a single monitor is left the hook returns at once, so the undocking happens
    // a single time.
    if (now < 300 || desktop.monitorList.size() == 1) return;
    desktop.monitorList = {kLaptop};
    desktop.changeWindows([](std::vector<FakeWindow>& windows) {
      windows[0].rect = Rect{10, 10, 610, 410};
    });
  };
  // The watch lasts 1000 ms, long enough for the change at 300 ms to fall inside it.
  const RunOutput out = run(std::string(kDockedLayout) + R"(,"watch":1000)");
  // One placement by the layout, then one by the entry's own keys once no layout holds. As the
  // full list is compared, placing the window again without a change of monitors would fail the
  // test.
  EXPECT_EQ(placementCalls(desktop), (std::vector<std::string>{
                                         "SetWindowPlacement 1001 683 0 1366 728 4",
                                         "SetWindowPlacement 1001 0 0 800 600 4",
                                     }))
      << out.out;
}

// A layout that applies replaces the entry's own placement as a whole: the entry says "maximized",
// but layout 1 gives no window state, so the first report ends in "state unchanged". Only without
// a layout does "maximized" show.
TEST(LayoutCheck, SaysWhichLayoutAppliesNowAndWhy) {
  const std::string entry =
      R"({"entries":[{"name":"Mail","path":"C:/m/mail.exe","windowstate":"maximized",
          "layouts":[{"monitors":2,"primary":"1920x1080","monitor":2,
                      "position":["0","0","50%","100%"]}]}]})";
  const struct {
    std::vector<MonitorInfo> monitors;
    std::string lines;
  } cases[] = {
      {{kLaptopAside, kDockPrimary},
       "    layout 1 applies: 2 monitors, primary 1920x1080\n"
       "    place windows: on monitor 2 at left 0, top 0, width 50%, height 100% of its work "
       "area, now {Left:0 Top:0 Right:683 Bottom:728}; state unchanged\n"},
      {{kLaptop},
       "    no layout applies (1 monitor, primary 1366x768); the entry's own placement\n"
       "    place windows: on the monitor each is on; then maximized\n"},
  };
  for (const auto& c : cases) {
    FakeDesktop desktop;
    desktop.monitorList = c.monitors;
    desktop.env = {"SystemRoot=C:\\Windows"};
    configure(desktop, entry, {"C:/m/mail.exe"});
    const CheckOutput result = checkConfiguration(desktop);
    EXPECT_EQ(result.status, 0) << result.err;
    // The searched text includes the line before and the line after, so the layout's lines must
    // stand exactly between them with nothing added. The rectangle in the first case is 50% of
    // 1366, so 683, by the full work height of 728.
    EXPECT_NE(result.report.find("    then: wait 0.00 seconds\n" + c.lines +
                                 "    windows: nothing (no action)\n"),
              std::string::npos)
        << result.report;
  }
}

}  // namespace
}  // namespace startlets::testing
