// The resident instance's day through the in-memory desktop: display and
// work-area changes that settle into one re-apply, sleep and lock that hold
// every placement back, the hot key and --apply, and the windows that the
// entries' programs show after the run.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "run_harness.hpp"
#include "scripted_host.hpp"
#include "startlets/desktop/process_snapshot.hpp"
#include "startlets/resident/layout_keeper.hpp"
#include "startlets/resident/resident.hpp"
#include "startlets/resident/stay.hpp"

namespace startlets::testing {
namespace {

// Plays timed scripts of events against a resident instance and checks which windows it puts back,
// when, and what it logs and answers. The fixture's tests plan their entries first, which also
// takes the process snapshot, then give the script to the host; the host moves the desktop's
// clock, makes a step's change and passes its event to the handler. Keeper, resident and host
// share one desktop, so results are read from its window rectangles, clock and snapshot count. The
// last test reaches the same code through the driver instead.
const MonitorInfo kLaptop{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true, 96};
// The smaller work area makes the left half 512x728 here, against 960x1040 on the laptop, so a
// window's rectangle tells which monitor set a placement used.
const MonitorInfo kSmall{{0, 0, 1024, 768}, {0, 0, 1024, 728}, true, 96};
const MonitorInfo kDock{{1920, 0, 3840, 1080}, {1920, 0, 3840, 1080}, false, 96};

// Members are built from top to bottom, and the channels and services take the ones above them, so
// desktop, clock and sinks must stay declared first.
class ResidentTest : public ::testing::Test {
 protected:
  FakeDesktop desktop;
  FixedClock clock;
  MemorySink out, err, file;
  LogChannel general{clock, "", "", {&out, &file}};
  // An error line goes to out and file as well as to err, so it also turns up among the lines that
  // live() returns. An empty err is what shows a run without errors.
  LogChannel error{clock, std::string(kErrorPrefix), "", {&file, &err, &out}};
  RunnerServices services{desktop, clock, Logs{general, error}, {&out}};
  PreparedRun prepared;

  // Also called by hand in the middle of a test, to restore processes, monitors and windows. The
  // clock, the sinks, the creation times and the plans keep their state, so a caller that needs
  // those fresh has to see to it.
  void SetUp() override {
    desktop.processes = {processEntry(4, 0, u"System"), processEntry(4312, 4, u"editor.exe"),
                         processEntry(5000, 4, u"other.exe")};
    desktop.monitorList = {kLaptop};
    desktop.windows = {{1001, 4312, true, {100, 50, 900, 650}, "Editor"},
                       {2001, 5000, true, {0, 0, 300, 300}, "Other"}};
  }
  // Plans the entries; each places its windows on the left half of monitor 1.
  void plan(std::vector<Entry> entries) {
    prepared.plans = planEntries(entries, {}, {}).value();
    // The snapshot shows the desktop as it stands at this call, so processes that are to be known
    // from the start must be listed before plan().
    prepared.snapshot =
        std::make_shared<const ProcessMap>(std::move(BuildProcessMap(desktop).value()));
  }
  // The percentages are taken of the work area: on the laptop 50% of 1920 is 960 and 100% of 1040
  // is 1040, which gives {0, 0, 960, 1040}.
  static Entry leftHalf(std::string name, std::string procname) {
    Entry entry;
    entry.Name = std::move(name);
    entry.Path = "C:/e/" + procname;
    entry.Procname = std::move(procname);
    entry.Position = std::vector<std::string>{"0", "0", "50%", "100%"};
    return entry;
  }
  // Runs the resident part through the script; the general log's lines.
  std::vector<std::string> live(ScriptedHost& host, NewWindows newWindows = NewWindows::byEvents,
                                std::int64_t settleMs = 2000) {
    LayoutKeeper keeper(prepared, services, {});
    Resident resident(keeper, services, settleMs, "Ctrl+Alt+L", newWindows);
    host.run(resident);
    // Together these show that the script was played to its end: the host sets ended when the
    // resident stops running, and the reason tells the host's closing stop request from an earlier
    // end.
    EXPECT_TRUE(host.ended);
    EXPECT_EQ(resident.endReason(), "asked by startlets --stop");
    // The sink holds everything since it was last cleared, so a second run in one test needs
    // out.clear() first or the earlier lines come back too.
    return messages(out.text());
  }
  Rect rectOf(WindowHandle handle) {
    for (const FakeWindow& window : desktop.windows) {
      if (window.handle == handle) return window.rect;
    }
    // An unknown handle gives an all-zero rectangle. No expected placement equals it, so a window
    // that is gone fails the comparison.
    return {};
  }
  static std::vector<std::string> putBackLines(const std::vector<std::string>& lines) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
      if (line.rfind("Put back ", 0) == 0) found.push_back(line);
    }
    return found;
  }
};

// A change starts the wait anew: the event at 100 would let it end at 2100, and the one at 900
// moves that to 2900. The look at 2900 finds one monitor where there were two, so another 2000 ms
// pass and the window is put back at about 4900.
TEST_F(ResidentTest, ChangesWithinTheSettleTimeGiveOneReapplyOnceTheMonitorsStayTheSame) {
  plan({leftHalf("E", "editor.exe")});
  ScriptedHost host(desktop, {
                                 {100, ResidentEvent{Kind::displayChanged},
                                  [&] {
                                    // Runs before the event is handled, so the resident already
                                    // finds both monitors when it hears of the change; the count
                                    // of 2 in the log depends on that.
                                    desktop.monitorList = {kLaptop, kDock};
                                  }},
                                 // The dock's second change comes within the wait...
                                 {900, ResidentEvent{Kind::displayChanged},
                                  [&] {
                                    desktop.monitorList = {kSmall, kDock};
                                  }},
                                 // ...and one without a message (a monitor that drops
                                 // out for a moment) is seen when the wait is up.
                                 {2500, std::nullopt, [&] { desktop.monitorList = {kSmall}; }},
                             });
  const auto lines = live(host);
  EXPECT_TRUE(contains(lines,
                       "Display changed: 2 monitors, primary 1920x1080; putting windows "
                       "back once it stays so for 2.00 seconds"));
  // This line comes from the look at the end of the wait, when the dock has gone. The change at
  // 900 still had two monitors.
  EXPECT_TRUE(contains(lines,
                       "The display changed again (1 monitor, primary 1024x768): waiting "
                       "2.00 seconds more"));
  EXPECT_EQ(putBackLines(lines),
            std::vector<std::string>{
                "Put back 1 window of 1 entry after a display change (0 entries not running)"});
  // Placed into the work area of the monitor set that stayed: 1024x728.
  EXPECT_EQ(rectOf(1001), (Rect{0, 0, 512, 728}));
  // If the silent change at 2500 were missed, the run would be over at about 2900, so this bound
  // shows that the extra wait took place.
  EXPECT_GE(desktop.steadyMilliseconds(), 2900 + 2000);
  EXPECT_TRUE(err.text().empty()) << err.text();
}

TEST_F(ResidentTest, NothingIsPlacedWhileAsleepOrLockedAndTheWakeUpPutsTheWindowsBack) {
  plan({leftHalf("E", "editor.exe")});
  // Gives the window a rectangle that no placement yields, so finding it unchanged after the run
  // proves that nothing moved it.
  auto place = [&] {
    desktop.changeWindows([](std::vector<FakeWindow>& windows) {
      windows[0].rect = {500, 500, 900, 900};
    });
  };
  ScriptedHost host(desktop, {
                                 {100, ResidentEvent{Kind::suspending}},
                                 {200, ResidentEvent{Kind::displayChanged}, place},
                                 {5000, ResidentEvent{Kind::hotKey}},
                                 {6000, ResidentEvent{Kind::applyRequested, 0, 77}},
                             });
  auto lines = live(host);
  EXPECT_TRUE(putBackLines(lines).empty());
  EXPECT_EQ(rectOf(1001), (Rect{500, 500, 900, 900}));
  // The last answer is the one to --apply at 6000, since the host does not record the reply to its
  // closing stop request. The hot key at 5000 was held back in the same way.
  EXPECT_EQ(host.answers.back(), kApplyDeferred);
  EXPECT_TRUE(contains(lines,
                       "Display changed: 1 monitor, primary 1920x1080; putting windows "
                       "back once the system resumes"));

  // Resumed, then locked before the settle time is up: still nothing until
  // the unlock, whose wait then puts the windows back.
  out.clear();
  ScriptedHost later(desktop, {
                                  {7000, ResidentEvent{Kind::resumed}},
                                  {8000, ResidentEvent{Kind::sessionLocked}},
                                  {20000, ResidentEvent{Kind::sessionUnlocked}},
                              });
  LayoutKeeper keeper(prepared, services, {});
  Resident resident(keeper, services, 2000, "", NewWindows::byEvents);
  // Sent by hand before the script because this is a new resident that knows nothing of the first
  // one's sleep; the resume at 7000 needs a sleep to end.
  resident.handle(ResidentEvent{Kind::suspending});
  later.run(resident);
  lines = messages(out.text());
  EXPECT_TRUE(contains(lines, "The session was locked: nothing is placed until it is unlocked"));
  EXPECT_EQ(putBackLines(lines),
            std::vector<std::string>{"Put back 1 window of 1 entry after the session was "
                                     "unlocked (0 entries not running)"});
  EXPECT_EQ(rectOf(1001), (Rect{0, 0, 960, 1040}));
  // The resume at 7000 would have put the window back at 9000, but the lock at 8000 comes first.
  // The unlock at 20000 starts a full wait of 2000, hence 22000.
  EXPECT_GE(desktop.steadyMilliseconds(), 22000);
}

// Three entries are planned but the log counts 2, as the one without a position is left out. The
// entry for absent.exe has no process and is the 1 not running.
TEST_F(ResidentTest, TheHotKeyAndApplyPutBackAtOnceAndApplyHearsOfAWindowNotPlaced) {
  Entry absent = leftHalf("Gone", "absent.exe");
  Entry unplaced = leftHalf("Plain", "other.exe");
  unplaced.Position.reset();  // places nothing: not kept
  plan({leftHalf("E", "editor.exe"), absent, unplaced});
  ScriptedHost host(desktop, {
                                 {100, ResidentEvent{Kind::hotKey}},
                                 {200, ResidentEvent{Kind::applyRequested, 0, 77}},
                                 {300, ResidentEvent{Kind::applyRequested},
                                  [&] {
                                    desktop.placementRefusal = "Access is denied.";
                                    desktop.moveRefusal = "Access is denied.";
                                    desktop.changeWindows([](std::vector<FakeWindow>& windows) {
                                      // The earlier events left the window in its place. This
                                      // takes it out again, so there is a move to make that the
                                      // desktop can refuse.
                                      windows[0].rect = {};
                                    });
                                  }},
                             });
  const auto lines = live(host);
  EXPECT_TRUE(contains(lines, "Hot key Ctrl+Alt+L pressed"));
  EXPECT_TRUE(contains(lines, "startlets --apply (process 77) asked to put the windows back"));
  EXPECT_EQ(putBackLines(lines),
            (std::vector<std::string>{
                "Put back 1 window of 2 entries after the hot key (1 entry not running)",
                "Put back 1 window of 2 entries at the request of --apply (1 entry not running)",
                "Put back 0 windows of 2 entries at the request of --apply (1 entry not "
                "running)"}));
  // The host records one answer for an event, the hot key's first. The second shows that an entry
  // whose program is not running still counts as done; the third, that a refused window does not.
  EXPECT_EQ(host.answers, (std::vector<int>{kApplyDone, kApplyDone, kApplyNotPlaced}));
  EXPECT_FALSE(err.text().empty());
}

TEST_F(ResidentTest, AWindowShownLaterIsPlacedOnceAndOthersCostOneProcessList) {
  Entry entry = leftHalf("E", "editor.exe");
  entry.Action = "minimize";  // a window shown later gets no action
  plan({entry});
  auto show = [&](WindowHandle handle, std::uint32_t pid, std::u16string name) {
    // Captures by copy, because the host calls the returned function later, when the parameters of
    // show() no longer exist.
    return [=, this] {
      desktop.processes.push_back(processEntry(pid, 4, name));
      desktop.windows.push_back({handle, pid, true, {700, 700, 800, 800}, "Late"});
    };
  };
  for (const NewWindows how : {NewWindows::byEvents, NewWindows::byLooking}) {
    SCOPED_TRACE(how == NewWindows::byEvents ? "events" : "looking");
    SetUp();
    out.clear();
    // SetUp() does not clear the creation times, so the second round takes other process IDs and
    // handles than the first. The clock runs on too, which is why the script's times count from
    // start.
    const WindowHandle base = how == NewWindows::byEvents ? 3000 : 4000;
    const std::int64_t start = desktop.steadyMilliseconds();
    // Without window events the look once a second finds the windows.
    auto shown = [how](WindowHandle window) -> std::optional<ResidentEvent> {
      if (how == NewWindows::byLooking) return std::nullopt;
      return ResidentEvent{Kind::windowShown, window};
    };
    ScriptedHost host(
        desktop,
        {
            // The program started again by the user.
            {start + 1500, shown(base + 1), show(base + 1, base + 1, u"editor.exe")},
            // Another program's window: judged once.
            {start + 2500, shown(base + 2), show(base + 2, base + 2, u"notes.exe")},
            // Its ID goes to a new process of the entry's program,
            // whose window is the entry's.
            {start + 3500, shown(base + 3),
             [&, base] {
               // Window base + 2 now belongs to a process named editor.exe as well. It was judged
               // under the old process, though, and has to stay at {700, 700, 800, 800}.
               for (ProcessEntry32W& process : desktop.processes) {
                 if (process.th32ProcessID == base + 2) {
                   process = processEntry(base + 2, 4, u"editor.exe");
                 }
               }
               // The ID alone cannot tell the two processes apart. The creation time, going from 1
               // to 2, marks the second as new, so the verdict on notes.exe does not carry over to
               // it.
               desktop.creationTimes[base + 2] = 2;
               desktop.windows.push_back({base + 3, base + 2, true, {700, 700, 800, 800}, "Late"});
             }},
        });
    host.events = how == NewWindows::byEvents;
    // Leaves time for a look after the last window at 3500. With the default limit the looks would
    // go on to 1,000,000.
    host.lastWake = start + 5000;
    desktop.creationTimes[base + 2] = 1;
    // Read after plan(), which takes a snapshot of its own, so the difference covers this round's
    // resident run alone.
    const int listsBefore = desktop.snapshots();
    const auto lines = live(host, how);
    std::vector<std::string> entry;
    for (const std::string& line : lines) {
      if (line.find("E\x1b[0m: ") != std::string::npos)
        entry.push_back(withoutEntryPrefix(line, "E"));
    }
    EXPECT_EQ(entry, (std::vector<std::string>{
                         concat("Found new process ", base + 1, " (editor.exe)"),
                         concat("Window ", WindowHandle(base + 1), " of process ", base + 1,
                                " (editor.exe) showed after the run"),
                         concat("Placed window ", WindowHandle(base + 1),
                                " on monitor 1 at {Left:0 Top:0 Right:960 Bottom:1040}, normal"),
                         concat("Found new process ", base + 2, " (editor.exe)"),
                         concat("Window ", WindowHandle(base + 3), " of process ", base + 2,
                                " (editor.exe) showed after the run"),
                         concat("Placed window ", WindowHandle(base + 3),
                                " on monitor 1 at {Left:0 Top:0 Right:960 Bottom:1040}, normal"),
                     }));
    EXPECT_EQ(rectOf(base + 1), (Rect{0, 0, 960, 1040}));
    EXPECT_FALSE(desktop.windows.back().minimized);
    EXPECT_EQ(rectOf(base + 2), (Rect{700, 700, 800, 800}));
    // One list at the start, then one for each window of a process not
    // judged yet, none for the looks in between.
    EXPECT_EQ(desktop.snapshots() - listsBefore, 4);
  }
}

// A document entry without "procname": its windows are those of the
// program that opens it, both for a re-apply and for a window shown later.
TEST_F(ResidentTest, ADocumentEntrysWindowsAreThoseOfTheProgramThatOpensIt) {
  desktop.files["C:/docs/plan.txt"] = FileKind::file;
  // This links the document to window 1001: the extension .txt leads to editor.exe, the name that
  // process 4312 runs under.
  desktop.associations[".txt"] = "C:\\Windows\\editor.exe";
  Entry document = leftHalf("Plan", "");
  document.Path = "C:/docs/plan.txt";
  plan({document});
  ScriptedHost host(
      desktop, {
                   {100, ResidentEvent{Kind::hotKey}},
                   {200, ResidentEvent{Kind::windowShown, 6001},
                    [&] {
                      desktop.processes.push_back(processEntry(6000, 4, u"editor.exe"));
                      desktop.windows.push_back({6001, 6000, true, {700, 700, 800, 800}, "Late"});
                    }},
               });
  const auto lines = live(host);
  EXPECT_EQ(putBackLines(lines),
            std::vector<std::string>{
                "Put back 1 window of 1 entry after the hot key (0 entries not running)"});
  EXPECT_EQ(rectOf(1001), (Rect{0, 0, 960, 1040}));
  EXPECT_EQ(rectOf(6001), (Rect{0, 0, 960, 1040}));
  // Another program's window stays where it was.
  EXPECT_EQ(rectOf(2001), (Rect{0, 0, 300, 300}));
  EXPECT_TRUE(err.text().empty()) << err.text();
}

// The whole of --stay after a run: the runner's processes carry on (a
// started program that no name finds again), the hot key is registered, and
// the instance's last line ends the log.
TEST(StayResident, CarriesOnWithTheRunnersProcessesAndEndsWithALastLine) {
  // Both rounds expect status 0 and the same put-back: a refused hot key is logged and the
  // instance stays. The script sends the hot key event either way, as the host does not tie it to
  // the registration.
  for (const bool hotKeyHeld : {false, true}) {
    SCOPED_TRACE(hotKeyHeld ? "hot key held by another program" : "hot key registered");
    FakeDesktop desktop;
    desktop.processes = {processEntry(4, 0, u"System")};
    // The entry has no procname, so process 7000, the ID set as the next one, is known from having
    // been started. Window 7001 is listed under that ID before the start.
    desktop.startedProcessName = u"tool.exe";
    desktop.nextPid = 7000;
    desktop.windows = {{7001, 7000, true, {300, 300, 700, 700}, "Tool"}};
    configure(desktop, R"({"hotkey": "ctrl+alt+l", "settle": 100, "entries": [
        {"name": "Tool", "path": "C:/t/tool.exe", "position": ["0", "0", "50%", "100%"]}]})",
              {"C:/t/tool.exe"});
    FixedClock clock;
    MemorySink out, file;
    LogChannel general(clock, "", "", {&out, &file});
    LogChannel error(clock, std::string(kErrorPrefix), "", {&file, &out});
    RunnerServices services{desktop, clock, Logs{general, error}, {&out}};
    ScriptedHost host(desktop, {{60000, std::nullopt,
                                 [&] {
                                   desktop.changeWindows([](std::vector<FakeWindow>& windows) {
                                     windows[0].rect = {5, 5, 50, 50};
                                   });
                                 }},
                                {60100, ResidentEvent{Kind::hotKey}}});
    host.hotKeyFailure = hotKeyHeld ? "another program holds it" : "";
    const int status =
        runDriver(services, "startlets.json",
                  [&](PreparedRun& prepared, auto& runners, const RunReport& run) {
                    return stayResident(prepared, runners, run, services, host,
                                        {"C:\\cfg\\startlets.json", "C:\\cfg\\main.log"});
                  });
    EXPECT_EQ(status, 0);
    // The host notes the request before it refuses it, so both rounds expect one pair. In the
    // Windows API MOD_ALT is 1 and MOD_CONTROL is 2, which makes 3 for Ctrl+Alt.
    EXPECT_EQ(host.hotKeys, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{3, 'L'}}));
    const auto lines = messages(file.text());
    // Ends the test on a log that is too short, since back() on an empty vector is undefined.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.back(), "Resident instance ended: asked by startlets --stop");
    EXPECT_TRUE(contains(lines,
                         "Staying resident for C:\\cfg\\startlets.json: windows shown "
                         "later are found by window events"));
    EXPECT_TRUE(contains(lines, hotKeyHeld ? "\x1b[1;93mHot key Ctrl+Alt+L not registered: "
                                             "another program holds it\x1b[0m"
                                           : "Hot key Ctrl+Alt+L registered"));
    EXPECT_TRUE(
        contains(lines, "Put back 1 window of 1 entry after the hot key (0 entries not running)"));
    EXPECT_EQ(desktop.windows[0].rect, (Rect{0, 0, 960, 1040}));
  }
}

}  // namespace
}  // namespace startlets::testing
