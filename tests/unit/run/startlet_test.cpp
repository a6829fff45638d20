// The runners against the in-memory desktop: adoption, launch, delay,
// rescans, the actions and every failure line.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>

#include "run_harness.hpp"
#include "startlets/launch/environment.hpp"

namespace startlets::testing {
namespace {

// Builds the small desktop on which the runner tests stand. A typical test changes this state,
// hands a JSON configuration and the paths it relies on to configure, calls runStartlets, and then
// compares the log lines, the exit status and the calls the fake recorded. State has to be in
// place before runStartlets, since the run reads it. Tests that loop over several cases build a
// separate FakeDesktop per case, so that recorded calls do not add up across runs.
class RunnerTest : public ::testing::Test {
 protected:
  FakeDesktop desktop;
  void SetUp() override {
    // Two processes share the name editor.exe, so a lookup by name has to return both 4312 and
    // 5120. Processes 77 and 78 differ only in the case of their name: tests that ask for tray.exe
    // expect 77 alone, which pins the comparison as case-sensitive.
    desktop.processes = {processEntry(4, 0, u"System"), processEntry(4312, 4, u"editor.exe"),
                         processEntry(5120, 4, u"editor.exe"), processEntry(77, 4, u"tray.exe"),
                         processEntry(78, 4, u"Tray.exe")};
    // The fields are the window handle, the owning process, whether it is visible, and the left,
    // top, right and bottom edges. Window 1002 is the invisible one and exercises the branch that
    // leaves a window alone. The corner of 3001 at 5, 5 is the base of the click arithmetic
    // further down: offsets 10, 30 give position 15, 35.
    desktop.windows = {{1001, 4312, true, {100, 50, 900, 650}},
                       {1002, 4312, false, {0, 0, 10, 10}},
                       {2001, 5120, true, {10, 20, 30, 40}},
                       {3001, 77, true, {5, 5, 50, 50}}};
    desktop.env = {"path=C:\\Windows", "SystemRoot=C:\\Windows"};
  }
};

// Adoption goes by procname: both editor.exe processes are taken over and nothing is started. The
// entry's 5000 ms actiondelay must not be waited for, because the delay belongs to a fresh start.
TEST_F(RunnerTest, AdoptsEveryRunningProcessWithoutLaunchOrDelay) {
  configure(desktop,
            R"({"entries":[{"name":"Editor","path":"C:/e/editor.exe","procname":"editor.exe",
      "action":"hide","actiondelay":5000}]})",
            {"C:/e/editor.exe"});
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, 0) << run.out;
  // The whole list is compared, so an extra, missing or reordered line fails too. entryLines gives
  // the lines of the named entry without their coloured name prefix. The two processes are handled
  // one after the other, in the order of their listing.
  EXPECT_EQ(entryLines(run, "Editor"), (std::vector<std::string>{
                                           "Processing startlet",
                                           kG + "Already running" + kR + " with pids: 4312 5120",
                                           "Post startlet",
                                           kG + "Hiding windows for process: 4312" + kR,
                                           "Windows for process 4312: [1001 1002]",
                                           kY + "Window 1002 hidden, nothing to hide" + kR,
                                           kG + "Hiding windows for process: 5120" + kR,
                                           "Windows for process 5120: [2001]",
                                       }));
  EXPECT_TRUE(desktop.launches().empty());
  EXPECT_EQ(desktop.latestTime(), 0);
  // Window 1002 is listed for process 4312 but gets no ShowWindow call, since it is hidden
  // already.
  EXPECT_EQ(desktop.calls(), (std::vector<std::string>{"ShowWindow 1001 6", "ShowWindow 2001 6"}));
  // This line is not among the entry's own lines compared above, so it is looked up in the
  // complete output instead.
  EXPECT_TRUE(contains(run.outLines(), "Getting windows for process: 4312"));
}

// Covers the start path from entry to ProcessLaunch. The empty procname rules out adoption, so the
// tool is started, and only then does the 1500 ms delay apply.
TEST_F(RunnerTest, LaunchesWithQuotedCommandLineEnvironmentAndDelay) {
  // FOO and foo are the same variable on Windows, where names ignore case. The later one wins with
  // its own spelling, so the block expected below holds foo=2 and no FOO=1.
  desktop.env = {"Path=C:\\bin", "FOO=1", "foo=2", "SystemRoot=C:\\Windows"};
  configure(desktop, R"({"entries":[{"name":"Tool","path":"C:/My Tools/tool.exe","procname":"",
      "flags":["", "a b", "say \"hi\"", "C:\\my dir\\"],"workdir":"C:/work/./sub/..",
      "actiondelay":1500}]})",
            {"C:/My Tools/tool.exe"});
  // The entry's workdir C:/work/./sub/.. has to be reduced to C:/work before it is looked up,
  // because that is the path registered here.
  desktop.files["C:/work"] = FileKind::directory;
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, 0) << run.out;
  // The logged command is a plain join with spaces, not the quoted command line. The empty first
  // flag therefore shows up as two spaces after tool.exe, and "a b" can't be told from two flags
  // here.
  EXPECT_EQ(entryLines(run, "Tool"),
            (std::vector<std::string>{
                "Processing startlet",
                kY +
                    "Not running, starting with command 'C:/My Tools/tool.exe  a b say \"hi\" "
                    "C:\\my dir\\'" +
                    kR,
                "Changing workdir to: C:/work",
                "Workdir changed to: C:/work",
                kY + "Process started with pid: 5000" + kR,
                "Waiting for 1.50 seconds before post startlet for Tool",
                "Post startlet",
                kG + "Nothing to do" + kR,
            }));
  // An ASSERT, since it leaves the test on failure; reading element 0 of an empty list would be
  // undefined behaviour.
  ASSERT_EQ(desktop.launches().size(), 1u);
  const ProcessLaunch launch = desktop.launches()[0];
  EXPECT_EQ(launch.program, "C:/My Tools/tool.exe");
  EXPECT_EQ(launch.commandLine, R"("C:/My Tools/tool.exe" "" "a b" "say \"hi\"" "C:\my dir\\")");
  EXPECT_EQ(launch.workdir, "C:/work");
  EXPECT_EQ(launch.environmentBlock,
            environmentBlock({"Path=C:\\bin", "foo=2", "SystemRoot=C:\\Windows"}));
  // The fake's clock has advanced by exactly the delay, which shows that nothing else in this run
  // waited.
  EXPECT_EQ(desktop.latestTime(), 1500);
}

// An empty procname means "do not adopt", even when a process with an empty name exists. Nor is
// the name taken from the path: editor.exe is running twice here and is still launched.
TEST_F(RunnerTest, EmptyProcnameNeverMatchesAndMissingWorkdirOnlyWarns) {
  desktop.processes.push_back(processEntry(9, 4, u""));  // a process reporting no name
  configure(desktop, R"({"entries":[{"name":"","path":"C:/e/editor.exe","workdir":"D:/gone"}]})",
            {"C:/e/editor.exe"});
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, 0);
  const auto lines = entryLines(run, "");
  EXPECT_TRUE(contains(lines, kY + "Warning workdir 'D:/gone' does not exist" + kR));
  ASSERT_EQ(desktop.launches().size(), 1u);
  // The missing directory is dropped rather than passed on, so the start itself goes ahead with no
  // workdir and the exit status stays 0.
  EXPECT_EQ(desktop.launches()[0].workdir, "");
  // An empty name: the prefix is only the colour, the reset, a colon and a space.
  EXPECT_TRUE(std::regex_search(
      run.out, std::regex("\\x1b\\[1;4;38;5;\\d+m\\x1b\\[0m: Processing startlet\n")));
}

// A failed start doesn't end the runner: the post phase still begins, but it has no process to act
// on. The error shows up in the exit status.
TEST_F(RunnerTest, FailedStartLogsErrorRunsPostPhaseAndExitsFour) {
  desktop.startFailure = "The system cannot find the file specified.";
  configure(desktop, R"({"entries":[{"name":"Gone","path":"C:/x/gone.exe","action":"close",
      "actiondelay":3000}]})",
            {"C:/x/gone.exe"});
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, kExitRunnerErrors);
  const std::string errorLine = kError +
                                "Error starting process: CreateProcess C:/x/gone.exe: The system "
                                "cannot find the file specified.";
  EXPECT_EQ(run.errLines(), std::vector<std::string>{errorLine});
  // The same text has to reach both the error stream and the log.
  EXPECT_TRUE(contains(run.logLines(), errorLine));
  // "Post startlet" is the last line: with no process in the list, neither a closing line nor
  // "Nothing to do" follows it.
  EXPECT_EQ(entryLines(run, "Gone").back(), "Post startlet");
  // The 3000 ms delay is skipped, as there is no started process to wait for.
  EXPECT_EQ(desktop.latestTime(), 0);
}

// The path check sees the shortcut file; the start sees what it points at,
// and a shortcut that cannot be read is that entry's start failure. The
// shortcut is read at its path with the variables expanded.
TEST_F(RunnerTest, ShortcutStartsItsTargetAndAnUnreadableOneFailsTheStart) {
  // Needed by the first entry, whose path is %LINKS%/Link.lnk. The shortcut is registered under
  // C:/s/Link.lnk, so it is found only once the variable has been replaced.
  desktop.env.push_back("LINKS=C:/s");
  configure(desktop, R"({"entries":[
      {"name":"Link","path":"%LINKS%/Link.lnk","flags":["x y"]},
      {"name":"Broken","path":"C:/s/Broken.lnk"}]})",
            {"C:/s/Link.lnk", "C:/s/Broken.lnk"});
  // The shortcut's own workdir must exist as a directory; otherwise the run would log the
  // missing-workdir warning instead of the change to C:/t.
  desktop.files["C:/t"] = FileKind::directory;
  desktop.files["C:\\t\\tool.exe"] = FileKind::file;
  // In order: the target, the arguments stored in the link, its workdir and its show value. The
  // entry itself sets no workdir, so the one from the link is used.
  desktop.shortcuts["C:/s/Link.lnk"] = {"C:\\t\\tool.exe", "--from-link", "C:/t", 7};
  desktop.shortcutFailures["C:/s/Broken.lnk"] = "Unspecified error";
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, kExitRunnerErrors);
  const auto lines = entryLines(run, "Link");
  // Guards the iterator range below, which reaches up to begin() + 5.
  ASSERT_GE(lines.size(), 5u);
  // Skips the first line and compares the next four. The order matters: the shortcut is resolved
  // before the workdir is changed, since the workdir comes from it.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 5),
            (std::vector<std::string>{
                kY + "Not running, starting with command 'C:\\t\\tool.exe --from-link x y'" + kR,
                "Shortcut C:/s/Link.lnk resolves to 'C:\\t\\tool.exe'",
                "Changing workdir to: C:/t",
                "Workdir changed to: C:/t",
            }));
  // One launch for two entries: the unreadable shortcut fails before any process is created, and
  // it doesn't keep the other entry from starting.
  ASSERT_EQ(desktop.launches().size(), 1u);
  EXPECT_EQ(desktop.launches()[0].program, "C:\\t\\tool.exe");
  // The link's arguments come first and the entry's flags follow. Only "x y" needs quotes; the
  // target has no space and stays bare.
  EXPECT_EQ(desktop.launches()[0].commandLine, "C:\\t\\tool.exe --from-link \"x y\"");
  EXPECT_EQ(desktop.launches()[0].workdir, "C:/t");
  // The show value 7 from the shortcut is carried through to the launch unchanged.
  EXPECT_EQ(desktop.launches()[0].showWindow, std::optional<std::uint16_t>(7));
  EXPECT_EQ(run.errLines(),
            std::vector<std::string>{kError + "Error starting process: shortcut C:/s/Broken.lnk: "
                                              "Unspecified error"});
}

// A null entry isn't rejected when the configuration is read. It becomes an entry with empty
// fields, gets past the path check and is reported only when there is no command to start.
TEST_F(RunnerTest, EmptyPathPassesTheCheckAndFailsAtStart) {
  configure(desktop, R"({"entries":[null]})");
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, kExitRunnerErrors);
  EXPECT_EQ(run.errLines(),
            std::vector<std::string>{kError + "Error starting process: start: no command"});
}

// The names in procs are looked up in addition to procname. With no procsaction given, the
// processes found this way get the entry's own action, here close.
TEST_F(RunnerTest, ProcsRescanAddsEveryProcessOfEachNameWithFallbackAction) {
  configure(desktop, R"({"entries":[{"name":"E","path":"C:/e/editor.exe","procname":"editor.exe",
      "action":"close","procs":["tray.exe","missing.exe"]}]})",
            {"C:/e/editor.exe"});
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, 0);
  const auto lines = entryLines(run, "E");
  EXPECT_TRUE(contains(lines, "Scanning for additional procs"));
  // One, not two or three: missing.exe matches nothing, and Tray.exe (78) differs from tray.exe in
  // case.
  EXPECT_TRUE(contains(lines, "Found 1 additional procs"));
  const auto calls = desktop.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "PostMessageA 3001 16"), 1);
}

// The action that applies to a record is its own, or the entry's when it
// has none: a process gets each distinct one once, in the order of its
// listings.
TEST_F(RunnerTest, AProcessListedTwiceGetsEachDistinctActionOnceInTheOrderOfItsListings) {
  // 77 (tray.exe) is also a child of 4312 here.
  desktop.processes[3] = processEntry(77, 4312, u"tray.exe");
  // Each case gives the JSON keys and the expected outcome. In the first, 4312 and 5120 are listed
  // by procname with close, then procs adds 77, 4312 and 5120 with hide: three new pairs of
  // process and action, so "Found 3". In the second, 77 comes from procs with hide and again as a
  // child with the entry's close, and gets both in that order. Where the repeated action is the
  // same, the pair is dropped and the count is 0.
  const struct {
    const char* keys;
    std::vector<std::string> steps;  // headings and "Nothing to do", in order
    const char* found;
    std::vector<std::pair<std::string, int>> calls;  // and how often each is made
  } cases[] = {
      {R"("action":"close","procs":["tray.exe","editor.exe"],"procsaction":"hide")",
       {"Closing windows for process: 4312", "Closing windows for process: 5120",
        "Hiding windows for process: 77", "Hiding windows for process: 4312",
        "Hiding windows for process: 5120"},
       "Found 3 additional procs",
       {{"PostMessageA 1001 16", 1},
        {"ShowWindow 1001 6", 1},
        {"PostMessageA 2001 16", 1},
        {"ShowWindow 2001 6", 1},
        {"ShowWindow 3001 6", 1},
        {"PostMessageA 3001 16", 0}}},
      {R"("action":"close","procs":["tray.exe"],"procsaction":"hide","children":true)",
       {"Closing windows for process: 4312", "Closing windows for process: 5120",
        "Hiding windows for process: 77", "Closing windows for process: 77"},
       "Found 1 child processes",
       {{"ShowWindow 3001 6", 1}, {"PostMessageA 3001 16", 1}}},
      {R"("action":"close","children":true,"procs":[])",
       {"Closing windows for process: 4312", "Closing windows for process: 5120",
        "Closing windows for process: 77"},
       "Found 1 child processes",
       {{"PostMessageA 1001 16", 1}, {"PostMessageA 3001 16", 1}}},
      // The same action twice, written or taken from the entry: once.
      {R"("action":"close","procs":["editor.exe"])",
       {"Closing windows for process: 4312", "Closing windows for process: 5120"},
       "Found 0 additional procs",
       {{"PostMessageA 1001 16", 1}, {"PostMessageA 2001 16", 1}}},
      {R"("action":"hide","procs":["editor.exe"],"procsaction":"hide")",
       {"Hiding windows for process: 4312", "Hiding windows for process: 5120"},
       "Found 0 additional procs",
       {{"ShowWindow 1001 6", 1}, {"ShowWindow 2001 6", 1}}},
      // No action of its own: the program is minimised through `procs`.
      {R"("procs":["editor.exe"],"procsaction":"hide")",
       {"Nothing to do", "Nothing to do", "Hiding windows for process: 4312",
        "Hiding windows for process: 5120"},
       "Found 2 additional procs",
       {{"ShowWindow 1001 6", 1}, {"ShowWindow 2001 6", 1}}},
  };
  // Every case starts from a copy of the fixture's processes, including the changed parent of 77,
  // and from an empty call record, on which the exact counts below depend.
  for (const auto& c : cases) {
    FakeDesktop fresh;
    fresh.processes = desktop.processes;
    fresh.windows = desktop.windows;
    configure(fresh,
              std::string(R"({"entries":[{"name":"E","path":"C:/e/editor.exe",)"
                          R"("procname":"editor.exe",)") +
                  c.keys + "}]}",
              {"C:/e/editor.exe"});
    RunOutput run = runStartlets(fresh);
    EXPECT_EQ(run.status, 0) << c.keys;
    std::vector<std::string> steps;
    // Keeps the heading of each action and drops the rest. The colon directly after "process"
    // tells a heading such as "Hiding windows for process: 77" from the listing "Windows for
    // process 77: [3001]".
    for (const std::string& line : entryLines(run, "E")) {
      if (line.find("windows for process: ") != std::string::npos ||
          line == kG + "Nothing to do" + kR) {
        // Cuts the colour code off the front and the reset off the end, so the cases can be
        // written as plain text.
        steps.push_back(line.substr(kG.size(), line.size() - kG.size() - kR.size()));
      }
    }
    EXPECT_EQ(steps, c.steps) << c.keys;
    EXPECT_TRUE(contains(entryLines(run, "E"), c.found)) << c.keys;
    const auto calls = fresh.calls();
    // Counts rather than mere presence: a repeated call would show as 2, and an expected 0 proves
    // that a call was not made, as for closing window 3001 in the first case.
    for (const auto& [call, times] : c.calls) {
      EXPECT_EQ(std::count(calls.begin(), calls.end(), call), times) << c.keys << ": " << call;
    }
  }
}

// A click is visible to the user, so a doubled one matters more than a doubled minimise. The
// process is named by both procname and procs.
TEST_F(RunnerTest, AClickListedTwiceWithTheSameActionIsPressedOnce) {
  // These are JSON literals with their quotes, pasted in as the value of procsaction. The empty
  // one falls back to the entry's click, the other spells it out; both must count as the same
  // action.
  for (const char* procsAction : {R"("")", R"("click")"}) {
    FakeDesktop fresh;
    fresh.processes = desktop.processes;
    fresh.windows = desktop.windows;
    configure(fresh,
              concat(R"({"entries":[{"name":"E","path":"C:/e/editor.exe","procname":"tray.exe",)",
                     R"("action":"click","actionparams":["10","30"],"procs":["tray.exe"],)",
                     R"("procsaction":)", procsAction, "}]}"),
              {"C:/e/editor.exe"});
    RunOutput run = runStartlets(fresh);
    EXPECT_EQ(run.status, 0) << procsAction << run.err;
    // One press and one release at 15, 35, that is the corner 5, 5 plus the offsets 10, 30. A
    // second click would add two more events.
    EXPECT_EQ(fresh.buttonEvents(), (std::vector<FakeDesktop::ButtonEvent>{
                                        {kLeftButtonDown, {15, 35}}, {kLeftButtonUp, {15, 35}}}))
        << procsAction;
    EXPECT_TRUE(contains(entryLines(run, "E"), "Found 0 additional procs")) << procsAction;
  }
}

// A process with two actions: a new window gets both, and one minimised by
// the first is kept minimised after the second.
TEST_F(RunnerTest, TheWatchGivesAWindowEveryDistinctActionOfItsProcess) {
  FakeWindow later{1003, 4312, true, {200, 200, 400, 400}};
  // The window isn't there when the first actions run; it shows up 400 ms in, so it can only be
  // caught by the watch.
  later.appearsAt = 400;
  desktop.windows.push_back(later);
  // Every window is restored by hand once, after the watch saw them minimised.
  bool restored = false;
  desktop.onSleep = [&](std::int64_t now) {
    // By 700 ms window 1003 has been there for 300 ms, so the watch has had time to minimise it.
    // The flag makes the restore happen once; without it each later sleep would undo the watch's
    // work again.
    if (now < 700 || restored) return;
    restored = true;
    desktop.changeWindows([](std::vector<FakeWindow>& windows) {
      for (FakeWindow& w : windows) w.minimized = false;
    });
  };
  configure(desktop, R"({"entries":[{"name":"E","path":"C:/e/editor.exe","procname":"editor.exe",
      "action":"hide","procs":["editor.exe"],"procsaction":"postclick","actionparams":["5","5"],
      "watch":1500}]})",
            {"C:/e/editor.exe"});
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, 0) << run.err;
  const auto lines = entryLines(run, "E");
  EXPECT_TRUE(contains(lines, "Watch: minimising new window 1003 of process 4312"));
  EXPECT_TRUE(contains(lines, "Watch: posting a click to new window 1003 of process 4312"));
  // Only the hide is repeated for a restored window. The click is tied to the window being new, as
  // the counts below confirm.
  for (const char* window : {"1001", "1003"}) {
    EXPECT_TRUE(
        contains(lines, concat("Watch: window ", window, " was restored, minimising it again")))
        << window;
  }
  const auto calls = desktop.calls();
  // 5, 5 in each window's client area, once.
  for (const char* window : {"1001", "2001", "1003"}) {
    // The last number packs the position, with y in the high 16 bits and x in the low ones: 5 *
    // 65536 + 5 = 327685. A count of 1 shows that neither the second action nor the restore caused
    // another click.
    EXPECT_EQ(
        std::count(calls.begin(), calls.end(), concat("PostMessageA ", window, " 513 1 327685")), 1)
        << window;
  }
}

// An empty procs list is not the same as a missing one: it still triggers the rescan, which then
// reports 0, while entry B without the key skips the step entirely.
TEST_F(RunnerTest, ProcsPresentButEmptyRescansAndAbsentDoesNot) {
  configure(desktop,
            R"({"entries":[{"name":"A","path":"C:/e/editor.exe","procname":"editor.exe","procs":[]},
      {"name":"B","path":"C:/e/editor.exe","procname":"editor.exe"}]})",
            {"C:/e/editor.exe"});
  RunOutput run = runStartlets(desktop);
  EXPECT_TRUE(contains(entryLines(run, "A"), "Found 0 additional procs"));
  EXPECT_FALSE(contains(entryLines(run, "B"), "Scanning for additional procs"));
}

// The two editor.exe processes were already adopted from the first snapshot, yet they aren't
// hidden either. A failed rescan means the list is incomplete, and the runner then acts on none of
// it.
TEST_F(RunnerTest, FailedRescanStopsEveryActionOfThatRunner) {
  desktop.snapshotsBeforeFailure = 1;  // the driver's snapshot works, the rescan fails
  configure(desktop, R"({"entries":[{"name":"E","path":"C:/e/editor.exe","procname":"editor.exe",
      "action":"hide","procs":["tray.exe"]}]})",
            {"C:/e/editor.exe"});
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, kExitRunnerErrors);
  EXPECT_EQ(
      run.errLines(),
      std::vector<std::string>{
          kError + "Error building process map: CreateToolhelp32Snapshot: Access is denied."});
  EXPECT_TRUE(desktop.calls().empty());
}

// "Hide" is not "hide". An unknown action counts as no action at all: no error is reported and no
// window is touched.
TEST_F(RunnerTest, ActionNamesAreExactAndCaseSensitive) {
  configure(desktop, R"({"entries":[{"name":"E","path":"C:/e/editor.exe","procname":"tray.exe",
      "action":"Hide"}]})",
            {"C:/e/editor.exe"});
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(entryLines(run, "E").back(), kG + "Nothing to do" + kR);
  EXPECT_TRUE(desktop.calls().empty());
}

// The click position is relative to the window's outer corner, and parameters after the first two
// are ignored.
TEST_F(RunnerTest, ClickMovesToOuterTopLeftPlusOffsetWithThreePauses) {
  configure(desktop, R"({"entries":[{"name":"E","path":"C:/e/editor.exe","procname":"tray.exe",
      "action":"click","actionparams":["10","30","ignored"]}]})",
            {"C:/e/editor.exe"});
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, 0) << run.err;
  // The steps: to the front, the cursor to the position, the button down,
  // the button up, with a 350 ms pause between each two.
  const std::vector<std::string> calls = desktop.calls();
  // Finds a call at or after a given index and returns calls.size() if there is none. The searches
  // are chained, each starting where the previous one ended, so the calls have to occur in this
  // order.
  const auto at = [&calls](const std::string& call, std::size_t from) {
    return static_cast<std::size_t>(std::find(calls.begin() + from, calls.end(), call) -
                                    calls.begin());
  };
  const std::size_t front = at("SetForegroundWindow 3001", 0);
  const std::size_t moved = at("SetCursorPos 15 35", front);
  const std::size_t pressed = at("mouse_event 2 15 35", moved);
  const std::size_t released = at("mouse_event 4 15 35", pressed);
  // One check covers all four lookups: once a step is missing, the later searches start at the end
  // and return calls.size() as well. It also guarantees from < to for the ranges taken below.
  ASSERT_LT(released, calls.size()) << ::testing::PrintToString(calls);
  // The calls strictly between two steps, both ends left out.
  const auto between = [&calls](std::size_t from, std::size_t to) {
    return std::vector<std::string>(calls.begin() + from + 1, calls.begin() + to);
  };
  EXPECT_EQ(between(front, moved), std::vector<std::string>{"Sleep 350"});
  // Just before the button goes down, after the pause: the window must be
  // in front and be the one at the position, and the cursor must be at the
  // position (the button presses wherever the cursor is); just before it
  // goes up, after the pause, the cursor is read again.
  std::vector<std::string> beforePress = between(moved, pressed);
  // Needed before front() and before begin() + 1, which would be invalid on an empty list.
  ASSERT_FALSE(beforePress.empty());
  EXPECT_EQ(beforePress.front(), "Sleep 350");
  // The pause must come first, but the three checks after it may run in any order. Sorting them
  // makes the comparison independent of that order.
  std::sort(beforePress.begin() + 1, beforePress.end());
  EXPECT_EQ(beforePress,
            (std::vector<std::string>{"Sleep 350", "GetCursorPos", "GetForegroundWindow",
                                      "WindowFromPoint 15 35"}));
  EXPECT_EQ(between(pressed, released), (std::vector<std::string>{"Sleep 350", "GetCursorPos"}));
  EXPECT_EQ(desktop.buttonEvents(), (std::vector<FakeDesktop::ButtonEvent>{
                                        {kLeftButtonDown, {15, 35}}, {kLeftButtonUp, {15, 35}}}));
  EXPECT_TRUE(contains(run.outLines(), "Window rect: {Left:5 Top:5 Right:50 Bottom:50}"));
  EXPECT_TRUE(contains(run.outLines(), "Clicking window 3001 at 15, 35"));
  EXPECT_TRUE(contains(entryLines(run, "E"), kG + "Clicking windows for process: 77" + kR));
}

// Both parameters are parsed before any window is looked at, so a bad one leaves the desktop
// untouched. Parsing is strict decimal: no leading space and no 0x prefix.
TEST_F(RunnerTest, ClickParameterErrorsStopTheActionBeforeAnyWindowIsListed) {
  struct Case {
    const char* params;
    std::string error;
  } cases[] = {
      {R"(["abc","1"])", "Error converting x to int: parsing \"abc\": invalid syntax"},
      {R"(["1"," 2"])", "Error converting y to int: parsing \" 2\": invalid syntax"},
      {R"(["9223372036854775808","0"])",
       "Error converting x to int: parsing \"9223372036854775808\": value out of range"},
      {R"(["0x10","0"])", "Error converting x to int: parsing \"0x10\": invalid syntax"},
  };
  for (const Case& c : cases) {
    FakeDesktop d;
    d.processes = {processEntry(77, 4, u"tray.exe")};
    d.windows = {{3001, 77, true, {5, 5, 50, 50}}};
    configure(d,
              std::string(R"({"entries":[{"name":"E","path":"C:/e.exe","procname":"tray.exe",
        "action":"click","actionparams":)") +
                  c.params + "}]}",
              {"C:/e.exe"});
    RunOutput run = runStartlets(d);
    EXPECT_EQ(run.status, kExitRunnerErrors) << c.params;
    EXPECT_EQ(run.errLines(), std::vector<std::string>{kError + c.error}) << c.params;
    EXPECT_TRUE(d.calls().empty()) << c.params;
    // The action stopped before the window listing, not merely before the click.
    EXPECT_EQ(run.out.find("Getting windows"), std::string::npos) << c.params;
  }
}

// A leading plus or minus is accepted: 5 + 5 = 10 and 5 - 5 = 0. The row 0 lies above the window's
// top edge at 5, so the click is announced and then refused.
TEST_F(RunnerTest, ClickAcceptsSignedParameters) {
  configure(desktop, R"({"entries":[{"name":"E","path":"C:/e/editor.exe","procname":"tray.exe",
      "action":"click","actionparams":["+5","-5"]}]})",
            {"C:/e/editor.exe"});
  RunOutput run = runStartlets(desktop);
  EXPECT_TRUE(contains(run.outLines(), "Clicking window 3001 at 10, 0"));
  // Above the window's top edge: the window is not there, nothing is pressed.
  EXPECT_EQ(run.errLines(),
            std::vector<std::string>{kError + "Error clicking window 3001: no window is "
                                              "at the position 10, 0; nothing clicked"});
}

TEST_F(RunnerTest, ClickPositionsBeyondThe32BitScreenAreRefusedNotWrapped) {
  // Window 3001's corner is at 5, 5.
  const std::pair<const char*, const char*> cases[] = {
      {"4294967396", "4294967346"},  // would wrap to 105, 55: inside the window
      {"2147483643", "0"},           // 2147483648: one beyond
      {"-2147483654", "0"},          // -2147483649: one below
      {"9223372036854775807", "0"},  // beyond any 64-bit sum too
  };
  // The corner is added to the offset, and the sum has to fit in 32 bits. In the second case
  // 2147483643 + 5 = 2147483648 is one above the maximum; in the third -2147483654 + 5 =
  // -2147483649 is one below the minimum. In the last one the addition itself would overflow 64
  // bits, so the range has to be decided without relying on the sum.
  for (const auto& [x, y] : cases) {
    FakeDesktop fresh;
    fresh.processes = desktop.processes;
    fresh.windows = desktop.windows;
    configure(fresh,
              concat(R"({"entries":[{"name":"E","path":"C:/e/editor.exe",)",
                     R"("procname":"tray.exe","action":"click","actionparams":[")", x, R"(",")", y,
                     R"("]}]})"),
              {"C:/e/editor.exe"});
    RunOutput run = runStartlets(fresh);
    EXPECT_EQ(run.status, kExitRunnerErrors) << x;
    EXPECT_EQ(run.errLines(), std::vector<std::string>{concat(
                                  kError, "Error clicking window 3001: offset ", x, ", ", y,
                                  " from the window's corner at 5, 5 is outside the "
                                  "screen's 32-bit coordinates; nothing clicked")})
        << x;
    // Refusal has to come before the cursor moves, not just before the button is pressed.
    for (const std::string& call : fresh.calls()) {
      EXPECT_EQ(call.find("SetCursorPos"), std::string::npos) << x;
      EXPECT_EQ(call.find("mouse_event"), std::string::npos) << x;
    }
  }
  // The last position on the screen passes the range rule: the cursor goes
  // there (and, no window being there, nothing is pressed).
  configure(desktop, R"({"entries":[{"name":"E","path":"C:/e/editor.exe","procname":"tray.exe",
      "action":"click","actionparams":["2147483642","-2147483653"]}]})",
            {"C:/e/editor.exe"});
  RunOutput run = runStartlets(desktop);
  // Both limits at once: 2147483642 + 5 = 2147483647 and -2147483653 + 5 = -2147483648, the
  // largest and the smallest 32-bit values.
  EXPECT_TRUE(contains(run.outLines(), "Clicking window 3001 at 2147483647, -2147483648"));
  EXPECT_EQ(run.errLines(), std::vector<std::string>{
                                kError + "Error clicking window 3001: no window is at the position "
                                         "2147483647, -2147483648; nothing clicked"});
}

TEST_F(RunnerTest, TooFewClickParametersPrintTheRunnerRecordForEveryProcess) {
  configure(desktop, R"({"entries":[{"name":"E","path":"C:/e/editor.exe","procname":"editor.exe",
      "action":"click","actionparams":["7"],"flags":["-x"]}]})",
            {"C:/e/editor.exe"});
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, kExitRunnerErrors);
  const auto errors = run.errLines();
  ASSERT_EQ(errors.size(), 2u);
  // The three hexadecimal values differ from run to run, hence a pattern. The fields are printed
  // without names, so empty ones leave only a double space: one after [] for the procs action, one
  // after [-x] for the workdir. The final list holds the runner's processes, each with an empty
  // action before its pid.
  const std::regex record(
      "\\x1b\\[0;101mERROR:\\x1b\\[0m Not enough action params for click: "
      "&\\{\\{E C:/e/editor.exe false editor.exe \\[\\]  \\[-x\\]  click \\[7\\] 0\\} "
      "0x[0-9a-f]+ 0x[0-9a-f]+ 0x[0-9a-f]+ \\[\\{ 4312\\} \\{ 5120\\}\\]\\}");
  for (const auto& line : errors) EXPECT_TRUE(std::regex_match(line, record)) << line;
  // Equal down to the hexadecimal values: both messages print the same record, not copies built
  // per process.
  EXPECT_EQ(errors[0], errors[1]);
  EXPECT_TRUE(desktop.calls().empty());
}

// Having no windows is not an error; the listing shows an empty pair of brackets and the runner
// ends there.
TEST_F(RunnerTest, ProcessWithoutWindowsListsEmpty) {
  desktop.processes.push_back(processEntry(600, 4, u"svc.exe"));
  configure(desktop, R"({"entries":[{"name":"S","path":"C:/e/editor.exe","procname":"svc.exe",
      "action":"close"}]})",
            {"C:/e/editor.exe"});
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(entryLines(run, "S").back(), "Windows for process 600: []");
}

TEST_F(RunnerTest, DisabledEntryIsReportedWithEveryFieldAndNotRun) {
  configure(desktop, R"({"entries":[{"name":"Editor","path":"C:/Tools/editor.exe","disabled":true,
      "flags":["-a","-b"]}]})",
            {"C:/Tools/editor.exe"});
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, 0);
  const auto lines = run.outLines();
  // Without this guard size() - 2 would wrap around to a huge index when there are fewer than two
  // lines.
  ASSERT_GE(lines.size(), 2u);
  // The line before the last one of the output. Fields that the entry leaves out are printed too,
  // with their empty or zero value.
  EXPECT_EQ(lines[lines.size() - 2],
            kY +
                "Startlet disabled: {Name:Editor Path:C:/Tools/editor.exe Disabled:true "
                "Procname: Procs:[] ProcsAction: Flags:[-a -b] Workdir: Action: ActionParams:[] "
                "ActionDelay:0}" +
                kR);
  // This is the start of the coloured name prefix that a running entry's lines carry, so its
  // absence shows that no runner logged anything.
  EXPECT_EQ(run.out.find("\x1b[1;4;38;5;"), std::string::npos);  // no colour handed out
  EXPECT_TRUE(desktop.launches().empty());
}

// ---- the driver's own steps -------------------------------------------------

// ---- many runners at once ---------------------------------------------------

}  // namespace
}  // namespace startlets::testing

namespace startlets::testing {
namespace {

// Documents and URLs: the shell opens them, and the process it starts, or
// the running processes of the program it handed the request to, are the
// entry's.
class ShellOpenTest : public ::testing::Test {
 protected:
  FakeDesktop desktop;
  void SetUp() override {
    // The browser runs from the start, while notes.exe does not. This lets the tests tell adoption
    // and handover from a fresh start.
    desktop.processes = {processEntry(4, 0, u"System"), processEntry(600, 4, u"browser.exe")};
    // Window 7001 belongs to process 5000, which isn't in the list above: 5000 is the pid the fake
    // gives to the process it starts, so the window is ready for the opened document.
    desktop.windows = {{6001, 600, true, {0, 0, 400, 300}}, {7001, 5000, true, {0, 0, 50, 50}}};
    desktop.env = {"SystemRoot=C:\\Windows"};
    // Documents are matched by their extension, URLs by their scheme. The file name of the program
    // is what is logged and looked up among the processes.
    desktop.associations = {{".txt", "C:\\Tools\\notes.exe"}, {"https", "C:\\Apps\\browser.exe"}};
    desktop.startedProcessName = u"notes.exe";
  }
};

// A document goes through the shell instead of a direct process start, but the steps around it
// stay the same: workdir, delay, then the action on the started process.
TEST_F(ShellOpenTest, ADocumentOpensWithItsProgramWhoseStartedProcessGetsTheAction) {
  configure(desktop, R"({"entries":[{"name":"Notes","path":"C:/d/notes.txt","flags":["a b"],
      "workdir":"C:/d","action":"hide","actiondelay":1000}]})",
            {"C:/d/notes.txt"});
  desktop.files["C:/d"] = FileKind::directory;
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(entryLines(run, "Notes"),
            (std::vector<std::string>{
                "Processing startlet",
                kY + "Not running, opening the document 'C:/d/notes.txt' with notes.exe" + kR,
                "Changing workdir to: C:/d",
                "Workdir changed to: C:/d",
                kY + "Process started with pid: 5000" + kR,
                "Waiting for 1.00 seconds before post startlet for Notes",
                "Post startlet",
                kG + "Hiding windows for process: 5000" + kR,
                "Windows for process 5000: [7001]",
            }));
  ASSERT_EQ(desktop.shellOpened.size(), 1u);
  EXPECT_EQ(desktop.shellOpened[0].file, "C:/d/notes.txt");
  // The flags are quoted as on a command line, so "a b" stays one argument.
  EXPECT_EQ(desktop.shellOpened[0].parameters, "\"a b\"");
  EXPECT_EQ(desktop.shellOpened[0].workdir, "C:/d");
  EXPECT_TRUE(desktop.launches().empty());
  // The order is part of the check: open, wait for the full delay, then act on the window.
  EXPECT_EQ(desktop.calls(), (std::vector<std::string>{"ShellExecuteEx C:/d/notes.txt -> 5000",
                                                       "Sleep 1000", "ShowWindow 7001 6"}));
}

// A URL passes the path check without being looked for as a file; the
// browser that runs takes it, and its processes, found by name after the
// delay, get the action.
TEST_F(ShellOpenTest, AUrlHandedToARunningProgramFollowsThatProgramsProcessesByName) {
  // The shell reports success but no process, so there is no pid to act on. After the delay the
  // runner looks for browser.exe by name and finds 600. The entry sets "adopt" to false because
  // that same process would otherwise be adopted and the URL not opened.
  desktop.shellHandsOver = true;
  configure(desktop, R"({"entries":[{"name":"Web","path":"https://intranet/start",
      "adopt":false,"action":"hide","actiondelay":2000}]})");
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(entryLines(run, "Web"),
            (std::vector<std::string>{
                "Processing startlet",
                kY + "Not adopting, opening 'https://intranet/start' with browser.exe" + kR,
                kY +
                    "The shell handed 'https://intranet/start' to a program that runs already: "
                    "no process of its own to follow" +
                    kR,
                "Waiting for 2.00 seconds before post startlet for Web",
                "Following the running processes of browser.exe: 600",
                "Post startlet",
                kG + "Hiding windows for process: 600" + kR,
                "Windows for process 600: [6001]",
            }));
  EXPECT_EQ(desktop.calls(),
            (std::vector<std::string>{"ShellExecuteEx https://intranet/start -> none", "Sleep 2000",
                                      "ShowWindow 6001 6"}));
}

// With an empty procname the program of the document or URL is what is
// adopted; "adopt": false opens it all the same.
TEST_F(ShellOpenTest, TheRunningProgramOfAUrlIsAdoptedUnlessAdoptIsFalse) {
  // Both URLs lead to browser.exe, which runs as 600. The first entry takes that process over and
  // opens nothing; the second opens its URL and gets a process of its own.
  configure(desktop, R"({"entries":[
      {"name":"Adopted","path":"https://a.example"},
      {"name":"Opened","path":"https://b.example","adopt":false}]})");
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(
      contains(entryLines(run, "Adopted"), kG + "Already running" + kR + " with pids: 600"));
  EXPECT_TRUE(contains(entryLines(run, "Opened"), kY + "Process started with pid: 5000" + kR));
  // A single open, and the next check shows that it belongs to the second entry.
  ASSERT_EQ(desktop.shellOpened.size(), 1u);
  EXPECT_EQ(desktop.shellOpened[0].file, "https://b.example");
}

// The shell's failure ends up in the same exit status as a failed process start, but the message
// names the document that could not be opened.
TEST_F(ShellOpenTest, AShellFailureIsTheEntrysStartFailure) {
  desktop.shellOpenFailure = "Access is denied.";
  configure(desktop, R"({"entries":[{"name":"Notes","path":"C:/d/notes.txt"}]})",
            {"C:/d/notes.txt"});
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, kExitRunnerErrors);
  EXPECT_EQ(run.errLines(),
            std::vector<std::string>{
                kError + "Error opening the document 'C:/d/notes.txt': Access is denied."});
}

}  // namespace
}  // namespace startlets::testing
