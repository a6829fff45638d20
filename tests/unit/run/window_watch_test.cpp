// Waiting for a window, the title and class filters, child processes and
// the watch, against the in-memory desktop whose clock moves only when the
// runner sleeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "run_harness.hpp"
#include "startlets/desktop/process_snapshot.hpp"

namespace startlets::testing {
namespace {

// The lines of a run of `entries` (already decoded) with one shared
// snapshot, as the driver would run them.
RunOutput runEntries(FakeDesktop& desktop, const std::vector<Entry>& entries) {
  FixedClock clock;
  MemorySink out, err, file;
  LogChannel general(clock, "", "", {&out, &file});
  LogChannel error(clock, std::string(kErrorPrefix), "", {&file, &err, &out});
  RunnerServices services{desktop, clock, Logs{general, error}, {&out}};
  auto snapshot = BuildProcessMap(desktop);
  PreparedRun prepared;
  prepared.plans = planEntries(entries, {}, {}).value();
  prepared.snapshot = std::make_shared<const ProcessMap>(std::move(snapshot.value()));
  processStartlets(prepared, services);
  RunOutput run;
  run.status = error.lineCount() == 0 ? 0 : 4;
  run.out = out.text();
  run.err = err.text();
  run.logFile = file.text();
  return run;
}

std::vector<std::string> entryLines(const RunOutput& run) {
  std::vector<std::string> out;
  for (const std::string& line : run.outLines()) {
    if (line.rfind("\x1b[1;4;38;5;", 0) == 0) out.push_back(withoutEntryPrefix(line, "E"));
  }
  return out;
}

int count(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

class WindowTimingTest : public ::testing::Test {
 protected:
  FakeDesktop desktop;
  Entry entry;
  void SetUp() override {
    desktop.processes = {processEntry(4, 0, u"System"), processEntry(4312, 4, u"editor.exe")};
    entry.Name = "E";
    entry.Path = "C:/e/editor.exe";
    entry.Procname = "editor.exe";
    entry.Action = "hide";
  }
  void addWindow(WindowHandle handle, std::uint32_t owner, std::string title,
                 std::int64_t appearsAt = 0, std::string className = "Editor") {
    FakeWindow window{handle, owner, true, {}};
    window.title = std::move(title);
    window.className = std::move(className);
    window.appearsAt = appearsAt;
    desktop.windows.push_back(window);
  }
};

TEST_F(WindowTimingTest, WaitActsAsSoonAsTheWindowAppears) {
  addWindow(1001, 4312, "Editor", 2000);
  entry.WaitWindow = 10000;
  RunOutput run = runEntries(desktop, {entry});
  const auto lines = entryLines(run);
  EXPECT_TRUE(contains(lines, "Waiting up to 10.00 seconds for a matching window"));
  // The window, there from 2.00 s, is acted on within a quarter second, and
  // the line says when it was seen.
  const std::string prefix = kG + "Window 1001 appeared after ";
  const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& text) {
    return text.rfind(prefix, 0) == 0;
  });
  ASSERT_NE(line, lines.end()) << run.out;
  EXPECT_EQ(line->substr(line->size() - 8 - kR.size()), " seconds" + kR) << *line;
  const double seenAt = std::stod(line->substr(prefix.size()));
  EXPECT_GE(seenAt, 2.0) << *line;
  EXPECT_LT(seenAt, 2.25) << *line;
  // It was acted on when seen, and the run ended then.
  EXPECT_EQ(std::lround(seenAt * 1000), desktop.latestTime());
  EXPECT_EQ(count(desktop.calls(), "ShowWindow 1001 6"), 1);
  EXPECT_EQ(run.status, 0);
}

TEST_F(WindowTimingTest, WithoutAWaitALateWindowIsMissed) {
  addWindow(1001, 4312, "Editor", 2000);
  RunOutput run = runEntries(desktop, {entry});
  EXPECT_TRUE(contains(entryLines(run), "Windows for process 4312: []"));
  EXPECT_EQ(count(desktop.calls(), "ShowWindow 1001 6"), 0);
}

TEST_F(WindowTimingTest, AWaitThatRunsOutWarnsAndActsOnWhatExists) {
  addWindow(1001, 4312, "Other", 0);
  entry.WaitWindow = 1000;
  entry.WindowTitle = "Wanted";
  RunOutput run = runEntries(desktop, {entry});
  const auto lines = entryLines(run);
  EXPECT_TRUE(contains(lines, kY + "No matching window appeared within 1.00 seconds" + kR));
  EXPECT_TRUE(contains(lines, kY +
                                  "Window 1001 does not match the filters, left alone (title "
                                  "'Other', class 'Editor')" +
                                  kR));
  EXPECT_EQ(desktop.latestTime(), 1000);
  EXPECT_EQ(count(desktop.calls(), "ShowWindow 1001 6"), 0);
  EXPECT_EQ(run.status, 0);  // a warning, not an error
}

TEST_F(WindowTimingTest, TitleAndClassFiltersPickTheWindows) {
  addWindow(1001, 4312, "Editor - notes.txt");
  addWindow(1002, 4312, "What's new in Editor", 0, "#32770");
  addWindow(1003, 4312, "What's new (old)", 0, "EditorPane");
  entry.Action = "close";
  entry.WindowTitle = "what's new*";
  entry.WindowClass = "#32770";
  RunOutput run = runEntries(desktop, {entry});
  const auto calls = desktop.calls();
  EXPECT_EQ(count(calls, "PostMessageA 1002 16"), 1);
  EXPECT_EQ(count(calls, "PostMessageA 1001 16"), 0);
  EXPECT_EQ(count(calls, "PostMessageA 1003 16"), 0);
  const auto lines = entryLines(run);
  EXPECT_TRUE(contains(lines, kY +
                                  "Window 1003 does not match the filters, left alone (title "
                                  "'What's new (old)', class 'EditorPane')" +
                                  kR));
}

TEST_F(WindowTimingTest, FiltersApplyToTheProcessesOfFurtherNamesToo) {
  desktop.processes.push_back(processEntry(77, 4, u"tray.exe"));
  addWindow(3001, 77, "Tray");
  addWindow(3002, 77, "Tray balloon");
  entry.Procs = std::vector<std::string>{"tray.exe"};
  entry.WindowTitle = "*balloon";
  runEntries(desktop, {entry});
  EXPECT_EQ(count(desktop.calls(), "ShowWindow 3002 6"), 1);
  EXPECT_EQ(count(desktop.calls(), "ShowWindow 3001 6"), 0);
}

TEST_F(WindowTimingTest, ChildrenFollowParentLinksButNotReusedIds) {
  // 4312 started 4400 (which started 4500); 4401 names 4312 as parent but
  // is older than it, so its parent ID belonged to an ended process.
  desktop.processes.push_back(processEntry(4400, 4312, u"real.exe"));
  desktop.processes.push_back(processEntry(4401, 4312, u"stranger.exe"));
  desktop.processes.push_back(processEntry(4500, 4400, u"helper.exe"));
  desktop.creationTimes = {{4312, 100}, {4400, 200}, {4401, 50}, {4500, 300}};
  addWindow(1001, 4400, "Real");
  addWindow(1002, 4401, "Stranger");
  addWindow(1003, 4500, "Helper");
  entry.Children = true;
  RunOutput run = runEntries(desktop, {entry});
  EXPECT_TRUE(contains(entryLines(run), "Scanning for child processes"));
  EXPECT_TRUE(contains(entryLines(run), "Found 2 child processes"));
  const auto calls = desktop.calls();
  EXPECT_EQ(count(calls, "ShowWindow 1001 6"), 1);
  EXPECT_EQ(count(calls, "ShowWindow 1003 6"), 1);
  EXPECT_EQ(count(calls, "ShowWindow 1002 6"), 0);

  entry.Children = false;
  FakeDesktop other;
  other.processes = desktop.processes;
  other.windows = desktop.windows;
  runEntries(other, {entry});
  EXPECT_EQ(count(other.calls(), "ShowWindow 1001 6"), 0);
}

// A process list changing with the fake clock: at each time, the processes
// that start and those that end.
struct ProcessChange {
  std::int64_t at;
  std::vector<ProcessEntry32W> started;
  std::vector<std::uint32_t> ended;
};
void changeProcesses(FakeDesktop& desktop, std::vector<ProcessChange> changes) {
  desktop.onSleep = [&desktop, changes = std::move(changes),
                     next = std::size_t{0}](std::int64_t now) mutable {
    for (; next < changes.size() && changes[next].at <= now; ++next) {
      auto& list = desktop.processes;
      for (const std::uint32_t pid : changes[next].ended) {
        std::erase_if(list, [pid](const ProcessEntry32W& e) { return e.th32ProcessID == pid; });
      }
      list.insert(list.end(), changes[next].started.begin(), changes[next].started.end());
    }
  };
}

TEST_F(WindowTimingTest, ChildrenFollowAChainOfLaunchersThatEachEndAfterStartingTheNext) {
  // The started launcher (5000) starts a second launcher (5001) and ends; that one starts
  // the program (5002) and ends; the program shows its window 600 ms after the start.
  entry.Procname = "";
  entry.Children = true;
  entry.WaitWindow = 5000;
  desktop.startedProcessName = u"launcher.exe";
  desktop.creationTimes = {{5000, 100}, {5001, 200}, {5002, 300}};
  changeProcesses(desktop, {{150, {processEntry(5001, 5000, u"launcher2.exe")}, {5000}},
                            {300, {processEntry(5002, 5001, u"program.exe")}, {5001}}});
  addWindow(7001, 5002, "Program", 600);
  RunOutput run = runEntries(desktop, {entry});
  const auto lines = entryLines(run);
  EXPECT_TRUE(contains(lines, "Found new process 5001 (launcher2.exe)"));
  EXPECT_TRUE(contains(lines, "Found new process 5002 (program.exe)"));
  EXPECT_TRUE(contains(lines, kG + "Window 7001 appeared after 0.60 seconds" + kR));
  EXPECT_EQ(count(desktop.calls(), "ShowWindow 7001 6"), 1);
}

TEST_F(WindowTimingTest, AnEndedLauncherWhoseIdGoesToAnotherProcessIsNoRootAnyMore) {
  // The launcher 5000 starts 5001 and ends; later its ID goes to another
  // program, whose child shows a window; the started program's window is
  // minimised, the stranger's is not.
  entry.Procname = "";
  entry.Children = true;
  entry.Watch = 3000;
  desktop.startedProcessName = u"launcher.exe";
  desktop.creationTimes = {{5000, 100}, {5001, 200}, {5003, 900}};
  changeProcesses(desktop, {{150, {processEntry(5001, 5000, u"program.exe")}, {5000}},
                            {1000, {processEntry(5000, 4, u"other.exe")}, {}},
                            {1100, {processEntry(5003, 5000, u"stranger.exe")}, {}}});
  desktop.onSleep = [this, inner = desktop.onSleep](std::int64_t now) {
    inner(now);
    if (now >= 1000) desktop.creationTimes[5000] = 800;  // the new process of that ID
  };
  addWindow(7001, 5001, "Program", 450);
  addWindow(7003, 5003, "Stranger", 1200);
  RunOutput run = runEntries(desktop, {entry});
  const auto lines = entryLines(run);
  EXPECT_TRUE(contains(lines, "Found new process 5001 (program.exe)"));
  EXPECT_FALSE(contains(lines, "Found new process 5003 (stranger.exe)"));
  EXPECT_EQ(count(desktop.calls(), "ShowWindow 7001 6"), 1);
  EXPECT_EQ(count(desktop.calls(), "ShowWindow 7003 6"), 0);
}

TEST_F(WindowTimingTest, LooksTakeAProcessListOnlyForAWindowOfAProcessNotJudgedYet) {
  // A 20 s watch with procs: the driver's list and the rescan's, then one
  // for each window whose owner is not judged yet: 900 at 1 s; 900 again at
  // 3 s after its windows were gone for a while (its ID may have gone to a
  // new process, here a tray.exe), and nothing for the windows of known
  // processes, however long they stay.
  entry.Procs = std::vector<std::string>{"tray.exe"};
  entry.Watch = 20000;
  addWindow(1001, 4312, "Main");
  addWindow(1002, 4312, "Second", 500);
  addWindow(9001, 900, "Other", 1000);
  changeProcesses(desktop, {{1000, {processEntry(900, 4, u"other.exe")}, {}},
                            {2000, {}, {900}},
                            {3000, {processEntry(900, 4, u"tray.exe")}, {}}});
  desktop.onSleep = [this, inner = desktop.onSleep](std::int64_t now) {
    inner(now);
    if (now >= 2000 && now < 2150) {
      desktop.changeWindows([](std::vector<FakeWindow>& windows) {
        windows[2].handle = 9002;  // 9001 is gone, 9002 comes at 3 s
        windows[2].appearsAt = 3000;
      });
    }
  };
  RunOutput run = runEntries(desktop, {entry});
  EXPECT_EQ(desktop.snapshots(), 4);
  EXPECT_TRUE(contains(entryLines(run), "Found new process 900 (tray.exe)"));
  EXPECT_EQ(count(desktop.calls(), "ShowWindow 9002 6"), 1);
  EXPECT_EQ(count(desktop.calls(), "ShowWindow 9001 6"), 0);
  EXPECT_EQ(count(desktop.calls(), "ShowWindow 1002 6"), 1);
  // Each window's owner is asked for once.
  EXPECT_EQ(desktop.ownerQueries(), 4);
}

TEST_F(WindowTimingTest, WaitTakesTheProcessesAfreshForFurtherNames) {
  entry.Procs = std::vector<std::string>{"late.exe"};
  entry.WaitWindow = 5000;
  desktop.onSleep = [this](std::int64_t now) {
    if (now >= 1000 && desktop.processes.size() == 2) {
      desktop.processes.push_back(processEntry(90, 4, u"late.exe"));
    }
  };
  addWindow(9001, 90, "Late", 1200);
  RunOutput run = runEntries(desktop, {entry});
  const auto lines = entryLines(run);
  EXPECT_TRUE(contains(lines, "Found 0 additional procs"));
  EXPECT_TRUE(contains(lines, "Found new process 90 (late.exe)"));
  EXPECT_TRUE(contains(lines, kG + "Window 9001 appeared after 1.20 seconds" + kR));
  EXPECT_EQ(count(desktop.calls(), "ShowWindow 9001 6"), 1);
}

TEST_F(WindowTimingTest, WatchMinimisesRestoredAndNewWindowsUntilItEnds) {
  addWindow(1001, 4312, "Main");
  addWindow(1005, 4312, "Later", 800);
  addWindow(1009, 4312, "Too late", 5000);
  entry.Watch = 2000;
  desktop.onSleep = [this](std::int64_t now) {
    if (now == 600) {
      desktop.changeWindows([](std::vector<FakeWindow>& windows) { windows[0].minimized = false; });
    }
  };
  RunOutput run = runEntries(desktop, {entry});
  const auto lines = entryLines(run);
  EXPECT_TRUE(contains(lines, "Watching for new windows for 2.00 seconds"));
  EXPECT_TRUE(contains(lines, "Watch: window 1001 was restored, minimising it again"));
  EXPECT_TRUE(contains(lines, "Watch: minimising new window 1005 of process 4312"));
  EXPECT_EQ(lines.back(), "Watch ended");
  const auto calls = desktop.calls();
  EXPECT_EQ(count(calls, "ShowWindow 1001 6"), 2);
  EXPECT_EQ(count(calls, "ShowWindow 1005 6"), 1);
  EXPECT_EQ(count(calls, "ShowWindow 1009 6"), 0);
  EXPECT_EQ(desktop.latestTime(), 2000);
}

TEST_F(WindowTimingTest, WatchMinimisesAgainAWindowRestoredBeforeTheNextLook) {
  // The program restores the window at once after the first `restores`
  // minimises, before the watch looks again, so the watch never sees it
  // minimised; a program that fights for ever costs a bounded number of tries.
  const struct {
    int restores;
    int minimises;  // all of them, the action's before the watch included
    bool givenUp;
  } cases[] = {{1, 2, false}, {3, 4, false}, {1000, 11, true}};
  for (const auto& c : cases) {
    FakeDesktop desktop;
    desktop.processes = {processEntry(4312, 4, u"editor.exe")};
    desktop.windows = {FakeWindow{1001, 4312, true, {}}};
    entry.Watch = 20000;
    int restoresLeft = c.restores;
    desktop.onSleep = [&](std::int64_t) {
      desktop.changeWindows([&](std::vector<FakeWindow>& windows) {
        if (windows[0].minimized && restoresLeft > 0) {
          windows[0].minimized = false;
          --restoresLeft;
        }
      });
    };
    RunOutput run = runEntries(desktop, {entry});
    const auto lines = entryLines(run);
    EXPECT_EQ(count(desktop.calls(), "ShowWindow 1001 6"), c.minimises) << c.restores;
    for (int i = 1; i < c.minimises; ++i) {
      EXPECT_TRUE(contains(lines, concat("Watch: window 1001 is not minimised, minimising it again "
                                         "(try ",
                                         i, " of 10)")))
          << c.restores << " " << i;
    }
    EXPECT_EQ(
        contains(lines, kY + "Watch: window 1001 does not stay minimised, leaving it alone" + kR),
        c.givenUp)
        << c.restores;
    EXPECT_FALSE(contains(lines, "Watch: window 1001 was restored, minimising it again"));
    EXPECT_EQ(run.status, 0);
  }
}

TEST_F(WindowTimingTest, WatchMinimisesAgainTwoLooksAfterTheRequest) {
  // The request is not seen carried out at the first look (a busy program may
  // not have handled it yet), nor at the second: then it is made again.
  addWindow(1001, 4312, "Main");
  entry.Watch = 1000;
  std::vector<std::int64_t> minimisedAt;
  desktop.onSleep = [&](std::int64_t now) {
    const auto calls = desktop.calls();
    const int minimises = count(calls, "ShowWindow 1001 6");
    if (minimises > static_cast<int>(minimisedAt.size())) minimisedAt.push_back(now);
    if (minimises == 1) {
      desktop.changeWindows([](std::vector<FakeWindow>& windows) { windows[0].minimized = false; });
    }
  };
  runEntries(desktop, {entry});
  // Minimised before the watch (seen at its first sleep, one look's time
  // later), then again at its second look, seen at the sleep after it.
  EXPECT_EQ(minimisedAt, (std::vector<std::int64_t>{kWindowPollMs, 3 * kWindowPollMs}));
}

TEST_F(WindowTimingTest, WatchClosesEachNewWindowOnce) {
  addWindow(1001, 4312, "Splash");
  addWindow(1002, 4312, "Main", 450);
  entry.Action = "close";
  entry.Watch = 1000;
  RunOutput run = runEntries(desktop, {entry});
  const auto calls = desktop.calls();
  EXPECT_EQ(count(calls, "PostMessageA 1001 16"), 1);  // once, before the watch
  EXPECT_EQ(count(calls, "PostMessageA 1002 16"), 1);
  EXPECT_TRUE(contains(entryLines(run), "Watch: closing new window 1002 of process 4312"));
}

}  // namespace
}  // namespace startlets::testing
