// Waiting for a window, title and class filters, child processes and the
// watch, for real: the window fixture shows windows late, under given titles
// and classes, restores them, or starts a child copy and ends.
#include "e2e_harness.hpp"

namespace startlets::e2e {
namespace {

std::string unique(const std::string& stem) {
  static int counter = 0;
  return stem + std::to_string(GetTickCount()) + "_" + std::to_string(++counter) + ".exe";
}

// Waits until `line` is in the record `count` times.
bool waitForCount(const std::string& record, const std::string& line, int count,
                  int timeoutMs = 10000) {
  for (int waited = 0; waited <= timeoutMs; waited += 100) {
    if (recordCount(record, line) >= count) return true;
    Sleep(100);
  }
  return false;
}

// Waits until the output file `path` holds a log line whose message is
// `message`.
bool waitForMessage(const std::string& path, const std::string& message, int timeoutMs = 30000) {
  for (int waited = 0; waited <= timeoutMs; waited += 100) {
    if (hasMessage(readWhole(path), message)) return true;
    Sleep(100);
  }
  return false;
}

// A configuration of one entry that starts the fixture copy `exe` with
// `arguments` (a JSON list body) and the entry keys `extra`.
std::string startingEntry(const std::string& exe, const std::string& arguments,
                          const std::string& extra) {
  return R"({"entries":[{"name":"T","path":")" + forwardSlashes(exe) + R"(","flags":[)" +
         arguments + "]," + extra + "}]}";
}

std::string recordFlag(const std::string& record) {
  return R"("--record",")" + forwardSlashes(record) + R"(","--lifetime","30000")";
}

TEST(WindowTimingE2e, WaitCatchesAWindowThatAppearsLateAndWithoutItTheWindowIsMissed) {
  Scratch dir;
  for (const bool wait : {true, false}) {
    const std::string exe = dir.copyOf(windowFixtureExe(), unique("late"));
    const std::string record = dir / (wait ? "wait.txt" : "nowait.txt");
    writeWhole(dir / "startlets.json",
               startingEntry(exe, recordFlag(record) + R"(,"--show-after","2000","--visible","1")",
                             std::string(R"("action":"hide","actiondelay":0,"waitwindow":)") +
                                 (wait ? "10000" : "0")));
    Output run = runStartlets(dir.path());
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_TRUE(waitForLine(record, "ready"));
    const std::string window = handleTitled(record, "fixture 1");
    if (wait) {
      EXPECT_TRUE(hasMessage(run.out, "Waiting up to 10.00 seconds for a matching window"));
      EXPECT_TRUE(waitForLine(record, "minimized " + window, 5000)) << run.out;
    } else {
      ASSERT_TRUE(pingAndWait(record, window));
      EXPECT_EQ(recordCount(record, "minimized " + window), 0) << run.out;
    }
  }
}

TEST(WindowTimingE2e, AWaitThatRunsOutWarnsAndStillEndsWell) {
  Scratch dir;
  const std::string exe = dir.copyOf(windowFixtureExe(), unique("other"));
  const std::string record = dir / "r.txt";
  writeWhole(dir / "startlets.json",
             startingEntry(exe, recordFlag(record),
                           R"("action":"close","waitwindow":1500,"windowtitle":"Never shown")"));
  Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(hasMessage(run.out, kY + "No matching window appeared within 1.50 seconds" + kR))
      << run.out;
  EXPECT_EQ(run.err, "");
  const std::string window = handleTitled(record, "fixture 1");
  ASSERT_TRUE(pingAndWait(record, window));
  EXPECT_EQ(recordCount(record, "close " + window), 0);
}

TEST(WindowTimingE2e, TitleAndClassFiltersChooseTheWindows) {
  Scratch dir;
  const struct {
    std::string pattern, key;
    bool firstMatches, secondMatches;
  } cases[] = {
      {"What?s new*", "windowtitle", true, false},
      {"WHAT'S NEW — ÄRGER", "windowtitle", true, false},  // case, also of non-ASCII letters
      {"*ärger", "windowtitle", true, false},
      {"m?in", "windowtitle", false, true},
      {"*", "windowtitle", true, true},
      {"dialog ω", "windowclass", true, true},  // the visible windows' class
      {"window_fixture_window", "windowclass", false, false},
  };
  for (const auto& c : cases) {
    // Adopted once both windows exist, so the filters decide alone.
    const std::string name = unique("titled");
    const std::string exe = dir.copyOf(windowFixtureExe(), name);
    const std::string record = dir / unique("r");
    OwnedHandle fixture = startProgram(exe,
                                       "--record \"" + record +
                                           "\" --lifetime 30000 --window-title \"What's new — "
                                           "Ärger\" --window-title Main --class \"Dialog Ω\"",
                                       dir.path(), environmentBlock({}));
    ASSERT_TRUE(waitForLine(record, "ready"));
    writeWhole(dir / "startlets.json", R"({"entries":[{"name":"T","path":")" + forwardSlashes(exe) +
                                           R"(","procname":")" + name + R"(","action":"close",")" +
                                           c.key + R"(":")" + c.pattern + "\"}]}");
    Output run = runStartlets(dir.path());
    const std::string first = handleTitled(record, "What's new — Ärger");
    const std::string second = handleTitled(record, "Main");
    // A window that matches gets its close request; one that does not is
    // still there to answer a ping, which comes after any close request.
    for (const auto& [window, matches] :
         {std::pair{first, c.firstMatches}, {second, c.secondMatches}}) {
      if (matches) {
        EXPECT_TRUE(waitForLine(record, "close " + window)) << c.pattern;
      } else {
        EXPECT_TRUE(pingAndWait(record, window)) << c.pattern;
      }
    }
    EXPECT_EQ(recordCount(record, "close " + first), c.firstMatches ? 1 : 0) << c.pattern;
    EXPECT_EQ(recordCount(record, "close " + second), c.secondMatches ? 1 : 0) << c.pattern;
    if (!c.secondMatches) {
      EXPECT_NE(run.out.find("Window " + second + " does not match the filters, left alone"),
                std::string::npos)
          << c.pattern << run.out;
    }
    TerminateProcess(fixture.get(), 0);
  }
}

TEST(WindowTimingE2e, TitleFiltersSeeTheWholeOfALongTitle) {
  Scratch dir;
  // Past the 511 characters that a fixed buffer would keep.
  const std::string wanted = std::string(600, 'w') + " tail end";
  const std::string other = std::string(600, 'o') + " other end";
  const std::string name = unique("long");
  const std::string exe = dir.copyOf(windowFixtureExe(), name);
  const std::string record = dir / "r.txt";
  OwnedHandle fixture =
      startProgram(exe,
                   "--record \"" + record + "\" --lifetime 30000 --window-title \"" + wanted +
                       "\" --window-title \"" + other + "\"",
                   dir.path(), environmentBlock({}));
  ASSERT_TRUE(waitForLine(record, "ready"));
  const std::string first = handleTitled(record, wanted);
  const std::string second = handleTitled(record, other);
  writeWhole(dir / "startlets.json", R"({"entries":[{"name":"T","path":")" + forwardSlashes(exe) +
                                         R"(","procname":")" + name +
                                         R"(","action":"close","windowtitle":"w*tail end"}]})");
  Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(waitForLine(record, "close " + first, 5000)) << run.out;
  EXPECT_TRUE(hasMessage(run.out, kY + "Window " + second +
                                      " does not match the filters, left alone (title '" + other +
                                      "', class 'window_fixture_window')" + kR))
      << run.out;
  EXPECT_EQ(recordCount(record, "close " + second), 0);
  TerminateProcess(fixture.get(), 0);
}

TEST(WindowTimingE2e, ChildrenReachTheWindowsOfAProgramStartedByALauncher) {
  Scratch dir;
  for (const bool children : {true, false}) {
    const std::string exe = dir.copyOf(windowFixtureExe(), unique("launcher"));
    const std::string record = dir / (children ? "with.txt" : "without.txt");
    writeWhole(dir / "startlets.json",
               startingEntry(exe, recordFlag(record) + R"(,"--spawn-child","--visible","1")",
                             std::string(R"("action":"hide","waitwindow":10000,"children":)") +
                                 (children ? "true" : "false")));
    Output run = runStartlets(dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string childRecord = record + ".child";
    ASSERT_TRUE(waitForLine(childRecord, "ready"));
    const std::string window = handleTitled(childRecord, "fixture 1");
    if (children) {
      EXPECT_TRUE(hasMessage(run.out, "Scanning for child processes"));
      EXPECT_TRUE(waitForLine(childRecord, "minimized " + window, 5000)) << run.out;
    } else {
      EXPECT_TRUE(hasMessage(run.out, kY + "No matching window appeared within 10.00 seconds" + kR))
          << run.out;
      ASSERT_TRUE(pingAndWait(childRecord, window));
      EXPECT_EQ(recordCount(childRecord, "minimized " + window), 0);
    }
  }
}

TEST(WindowTimingE2e, ChildrenFollowAChainOfLaunchersToTheProgram) {
  Scratch dir;
  // Three launchers, each starting the next and ending 0.5 s later, then the
  // program. (The process list is taken about every 150 ms, so a launcher
  // must live a moment to be seen; under Wine an ended process stays in the
  // list for a moment, so with fewer launchers the program could be found as
  // a child of a launcher that has just ended.)
  const std::string exe = dir.copyOf(windowFixtureExe(), unique("chain"));
  const std::string record = dir / "r.txt";
  writeWhole(
      dir / "startlets.json",
      startingEntry(
          exe,
          recordFlag(record) +
              R"(,"--spawn-child","--spawn-child","--spawn-child","--linger","500","--visible","1")",
          R"("action":"hide","waitwindow":10000,"children":true)"));
  Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string programRecord = record + ".child.child.child";
  ASSERT_TRUE(waitForLine(programRecord, "ready"));
  const std::string window = handleTitled(programRecord, "fixture 1");
  const std::string chain = readWhole(record) + "--\n" + readWhole(record + ".child") + "--\n" +
                            readWhole(record + ".child.child") + "--\n" + readWhole(programRecord);
  EXPECT_TRUE(waitForLine(programRecord, "minimized " + window, 5000))
      << run.out << chain << run.err;
  EXPECT_NE(run.out.find("Window " + window + " appeared after "), std::string::npos) << run.out;
}

TEST(WindowTimingE2e, WatchMinimisesRestoredAndLaterWindowsUntilItEnds) {
  Scratch dir;
  const std::string exe = dir.copyOf(windowFixtureExe(), unique("watched"));
  const std::string record = dir / "r.txt";
  // Window 1 pops back up 1 s after each minimise (once); window 2 appears
  // 1.5 s after the first; the watch lasts 4 s.
  writeWhole(dir / "startlets.json",
             startingEntry(exe,
                           recordFlag(record) + R"(,"--visible","1","--restore-after","1000",)"
                                                R"("--second-window-after","1500")",
                           R"("action":"hide","waitwindow":10000,"watch":4000)"));
  Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string first = handleTitled(record, "fixture 1");
  const std::string second = handleTitled(record, "fixture 2");
  ASSERT_TRUE(pingAndWait(record, first));
  EXPECT_EQ(recordCount(record, "restored " + first), 1) << readWhole(record);
  EXPECT_EQ(recordCount(record, "minimized " + first), 2) << readWhole(record);
  EXPECT_GE(recordCount(record, "minimized " + second), 1) << readWhole(record);
  EXPECT_TRUE(hasMessage(run.out, "Watch: window " + first + " was restored, minimising it again"))
      << run.out;
  EXPECT_EQ(messages(run.out).back().rfind("Finished in ", 0), 0u);
}

TEST(WindowTimingE2e, NothingActsOnceTheWatchHasEnded) {
  Scratch dir;
  // Entry W: its window is minimised, then watched for 1 s; the program
  // restores it 3 s after the minimise, when the watch has ended. Entry K
  // keeps startlets running meanwhile: it adopts a program without visible
  // windows and waits for a window of a further program that the test
  // starts only once it has seen that restore.
  const std::string exe = dir.copyOf(windowFixtureExe(), unique("watched"));
  const std::string record = dir / "w.txt";
  const std::string anchorName = unique("anchor");
  const std::string anchor = dir.copyOf(windowFixtureExe(), anchorName);
  const std::string keeperName = unique("keeper");
  const std::string keeper = dir.copyOf(windowFixtureExe(), keeperName);
  OwnedHandle anchorProcess =
      startProgram(anchor, "--record \"" + (dir / "anchor.txt") + "\" --lifetime 60000 --visible 0",
                   dir.path(), environmentBlock({}));
  ASSERT_TRUE(waitForLine(dir / "anchor.txt", "ready"));
  writeWhole(dir / "startlets.json",
             R"({"entries":[{"name":"W","path":")" + forwardSlashes(exe) + R"(","flags":[)" +
                 recordFlag(record) + R"(,"--visible","1","--restore-after","3000"],)" +
                 R"("action":"hide","waitwindow":10000,"watch":1000},)" +
                 R"({"name":"K","path":")" + forwardSlashes(anchor) + R"(","procname":")" +
                 anchorName + R"(","procs":[")" + keeperName +
                 R"("],"procsaction":"hide","waitwindow":30000}]})");
  OwnedHandle startlets = startProgram(startletsExe(), "", dir.path(), environmentBlock({}),
                                       dir / "stdout.txt", dir / "stderr.txt");
  ASSERT_TRUE(waitForLine(record, "ready"));
  const std::string window = handleTitled(record, "fixture 1");
  ASSERT_TRUE(waitForLine(record, "restored " + window, 20000)) << readWhole(record);
  // The premises: the watch ended before the restore, and startlets still
  // runs, so a watch that went on would minimise the window again now.
  ASSERT_TRUE(hasMessage(readWhole(dir / "stdout.txt"), "Watch ended"));
  ASSERT_EQ(WaitForSingleObject(startlets.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  const std::string keeperRecord = dir / "keeper.txt";
  OwnedHandle keeperProcess =
      startProgram(keeper, "--record \"" + keeperRecord + "\" --lifetime 30000", dir.path(),
                   environmentBlock({}));
  ASSERT_EQ(WaitForSingleObject(startlets.get(), 60000), WAIT_OBJECT_0);
  DWORD status = 99;
  GetExitCodeProcess(startlets.get(), &status);
  EXPECT_EQ(status, 0u) << readWhole(dir / "stderr.txt");
  EXPECT_TRUE(waitForLine(keeperRecord, "minimized "));  // K saw its window: the run went on
  ASSERT_TRUE(pingAndWait(record, window));
  EXPECT_EQ(recordCount(record, "minimized " + window), 1) << readWhole(record);
  TerminateProcess(keeperProcess.get(), 0);
  TerminateProcess(anchorProcess.get(), 0);
}

TEST(WindowTimingE2e, WatchMinimisesAgainAWindowThatIsRestoredBeforeItLooksAgain) {
  Scratch dir;
  const std::string exe = dir.copyOf(windowFixtureExe(), unique("restorer"));
  const std::string record = dir / "r.txt";
  // The window comes back about 10 ms after its first minimise, before the
  // watch's next look.
  writeWhole(dir / "startlets.json",
             startingEntry(exe, recordFlag(record) + R"(,"--visible","1","--restore-after","0")",
                           R"("action":"hide","waitwindow":10000,"watch":3000)"));
  Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string window = handleTitled(record, "fixture 1");
  EXPECT_TRUE(waitForCount(record, "minimized " + window, 2)) << readWhole(record) << run.out;
  EXPECT_EQ(recordCount(record, "restored " + window), 1) << readWhole(record);
  EXPECT_TRUE(hasMessage(
      run.out, "Watch: window " + window + " is not minimised, minimising it again (try 1 of 10)"))
      << run.out;
}

TEST(WindowTimingE2e, WaitTakesTheProcessesAfreshForFurtherNames) {
  Scratch dir;
  const std::string lateName = unique("tray");
  const std::string late = dir.copyOf(windowFixtureExe(), lateName);
  const std::string probe = dir.copyOf(consoleProbeExe(), unique("owner"));
  writeWhole(dir / "startlets.json", R"({"entries":[{"name":"P","path":")" + forwardSlashes(probe) +
                                         R"(","procs":[")" + lateName +
                                         R"("],"procsaction":"hide","waitwindow":15000}]})");
  // The further program starts once startlets has looked for it in vain and
  // waits for a window.
  OwnedHandle startlets = startProgram(startletsExe(), "", dir.path(),
                                       environmentBlock({"PROBE_RECORD=" + (dir / "p.txt")}),
                                       dir / "stdout.txt", dir / "stderr.txt");
  ASSERT_TRUE(startlets.valid());
  ASSERT_TRUE(
      waitForMessage(dir / "stdout.txt", "Waiting up to 15.00 seconds for a matching window"))
      << readWhole(dir / "stdout.txt");
  const std::string record = dir / "late.txt";
  OwnedHandle fixture = startProgram(late, "--record \"" + record + "\" --lifetime 30000",
                                     dir.path(), environmentBlock({}));
  ASSERT_EQ(WaitForSingleObject(startlets.get(), 60000), WAIT_OBJECT_0);
  const std::string out = readWhole(dir / "stdout.txt");
  EXPECT_TRUE(hasMessage(out, "Found 0 additional procs")) << out;
  EXPECT_NE(out.find("Found new process "), std::string::npos) << out;
  ASSERT_TRUE(waitForLine(record, "ready"));
  EXPECT_TRUE(waitForLine(record, "minimized " + handleTitled(record, "fixture 1"), 5000)) << out;
  TerminateProcess(fixture.get(), 0);
}

}  // namespace
}  // namespace startlets::e2e
