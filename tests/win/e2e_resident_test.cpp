// The resident instance for real, in the display bed (tools/wine-bed): a
// run with --stay keeps the layout while the display mode changes, the hot
// key is pressed, --apply asks, a program is started again, and ends when
// --stop or a second --stay asks, with main.log telling the story. The tests
// wait for the instance's log lines; each one stops its instance when it
// ends, and puts the display mode back, whatever happened.
#include <algorithm>
#include <optional>

#include "resident_run.hpp"

namespace startlets::e2e {
namespace {

// The tests write a startlets.json into a Scratch folder and, except for the malformed hot key,
// start an instance over it with ResidentRun. Once resident() holds, they provoke it from outside:
// with a display mode, a key press, another startlets command or a program started anew. The
// outcome is then read from the instance's lines and, where a window is involved, from the
// window's real rectangle. moveAway comes before a put-back that would otherwise find the window
// in place already and prove nothing.
TEST(ResidentE2e, WindowsFollowTheWorkAreaAndTheLayoutThroughADisplayChangeAndBack) {
  if (!displayModeOffered("1024x768")) GTEST_SKIP() << "the bed cannot change its display mode";
  DisplayModeChange change;  // outlives the instance: the mode is put back after it ended
  Scratch dir;
  const std::string halfName = unique("half"), layoutName = unique("layout");
  const Program half(dir, halfName), layout(dir, layoutName);
  // Both entries ask for the same half; only the second has a layout, bound to a 1024x768 primary
  // monitor, so a difference between the two windows can come only from that layout. The settle
  // time is in milliseconds: 300 returns as "0.30 seconds" in the line expected below.
  writeWhole(dir / "startlets.json",
             configuration(R"("settle":300)",
                           {adoptingEntry(dir, halfName, R"("position":["0","0","50%","50%"])"),
                            adoptingEntry(dir, layoutName,
                                          R"("position":["0","0","50%","50%"],
                   "layouts":[{"primary":"1024x768","position":["0","0","100%","100%"]}])")}));
  ResidentRun run(dir);
  ASSERT_TRUE(run.resident()) << run.out();
  // In the normal mode no layout holds: both take half the work area.
  for (const std::string& handle : {half.handle(), layout.handle()}) {
    EXPECT_TRUE(placedAt(run.linesOf("Placed window"), handle, shareOfWorkArea(50))) << run.out();
  }

  // The second step returns to the mode the bed started in, where the layout must let go again and
  // the window shrink from 100 to 50 percent.
  const struct {
    std::string mode;
    int layoutPercent;  // the share of the layout entry's window in this mode
  } steps[] = {{"1024x768", 100}, {change.normal(), 50}};
  std::size_t count = 0;
  for (const auto& step : steps) {
    ++count;
    const Output changed = change.to(step.mode);
    ASSERT_EQ(changed.status, 0) << changed.out;
    // The count covers the whole run, so the second step waits for a second line; without it, the
    // line of the first step would satisfy the wait at once.
    ASSERT_TRUE(run.waitFor("Put back ", count)) << step.mode << run.out();
    EXPECT_EQ(run.linesOf("Display changed: ").at(count - 1),
              "Display changed: 1 monitor, primary " + step.mode +
                  "; putting windows back once it stays so for 0.30 seconds")
        << run.out();
    EXPECT_EQ(run.linesOf("Put back ").back(),
              "Put back 2 windows of 2 entries after a display change (0 entries not running)");
    // Computed after the mode change, inside the loop, because the same percentage is a different
    // rectangle in each mode.
    const std::string halfRect = shareOfWorkArea(50),
                      layoutRect = shareOfWorkArea(step.layoutPercent);
    EXPECT_TRUE(placedAt(run.linesOf("Placed window"), half.handle(), halfRect))
        << step.mode << run.out();
    EXPECT_TRUE(placedAt(run.linesOf("Placed window"), layout.handle(), layoutRect))
        << step.mode << run.out();
    // The log says where the window was put, this asks the window itself. It is polled, which
    // leaves the window time to take the new rectangle after the line was written.
    EXPECT_TRUE(waitUntil([&] { return rectOf(half.window()) == halfRect; }))
        << step.mode << rectOf(half.window());
    EXPECT_TRUE(waitUntil([&] { return rectOf(layout.window()) == layoutRect; }))
        << step.mode << rectOf(layout.window());
  }
}

// A change during the settle time must start the wait over instead of adding a second put-back.
// Both mode changes therefore have to fit into the 3000 milliseconds configured here; on a bed too
// slow for that, two put-backs would be correct and the test would fail.
TEST(ResidentE2e, TwoChangesWithinTheSettleTimeGiveOnePutBack) {
  if (!displayModeOffered("800x600")) GTEST_SKIP() << "the bed cannot change its display mode";
  DisplayModeChange change;
  Scratch dir;
  const std::string name = unique("twice");
  const Program program(dir, name);
  // Long enough for two runs of display_mode within it.
  writeWhole(dir / "startlets.json",
             configuration(R"("settle":3000)",
                           {adoptingEntry(dir, name, R"("position":["0","0","50%","50%"])")}));
  // Optional so that the instance can be ended in mid-test, while `dir` with its main.log is still
  // there to be read.
  std::optional<ResidentRun> run(dir);
  ASSERT_TRUE(run->resident()) << run->out();
  for (const std::string mode : {"1024x768", "800x600"}) {
    ASSERT_EQ(change.to(mode).status, 0) << mode;
  }
  ASSERT_TRUE(run->waitFor("Put back ")) << run->out();
  // Each change is still reported by itself; only the put-back is shared.
  EXPECT_EQ(run->linesOf("Display changed: ").size(), 2u) << run->out();
  // The mode is now the last one set, 800x600, so this is half of that work area.
  EXPECT_TRUE(placedAt(run->linesOf("Placed window"), program.handle(), shareOfWorkArea(50)))
      << run->out();
  // Ended before the mode is put back: the whole day saw one re-apply.
  run.reset();
  // Counted in the file once the instance has ended, so a put-back that came after the first one
  // was seen is counted too. The comparison adds 1 for a message that begins with the text and 0
  // otherwise.
  std::size_t putBacks = 0;
  for (const std::string& m : messages(readWhole(dir / "main.log"))) {
    putBacks += m.rfind("Put back ", 0) == 0;
  }
  EXPECT_EQ(putBacks, 1u) << readWhole(dir / "main.log");
}

TEST(ResidentE2e, TheHotKeyPutsTheWindowsBack) {
  Scratch dir;
  const std::string name = unique("hotkey");
  const Program program(dir, name);
  // The key is written here as "ctrl+alt+L" while the log lines are expected with "Ctrl+Alt+L":
  // modifiers are read in any case and reported in one spelling.
  writeWhole(dir / "startlets.json",
             configuration(R"("settle":300,"hotkey":"ctrl+alt+L")",
                           {adoptingEntry(dir, name, R"("position":["0","0","50%","50%"])")}));
  ResidentRun run(dir);
  ASSERT_TRUE(run.resident()) << run.out();
  EXPECT_TRUE(hasLine(run.linesOf("Hot key "), "Hot key Ctrl+Alt+L registered")) << run.out();
  moveAway(program.window());
  // The keys are pressed by a process of its own, so they reach the instance through the system as
  // a user's would.
  const Output pressed = runAndCollect(pressKeysExe(), "Ctrl+Alt+L", dir.path(), {}, {});
  ASSERT_EQ(pressed.status, 0) << pressed.out;
  ASSERT_TRUE(run.waitFor("Put back ")) << run.out();
  EXPECT_TRUE(hasLine(run.linesOf("Hot key "), "Hot key Ctrl+Alt+L pressed")) << run.out();
  EXPECT_EQ(run.linesOf("Put back ").back(),
            "Put back 1 window of 1 entry after the hot key (0 entries not running)");
  const std::string rect = shareOfWorkArea(50);
  // One placement from the start and one from the hot key. The count makes sure that the last
  // line, checked next, is the new one.
  EXPECT_EQ(run.linesOf("Placed window").size(), 2u) << run.out();
  EXPECT_TRUE(placedAt({run.linesOf("Placed window").back()}, program.handle(), rect)) << run.out();
  EXPECT_TRUE(waitUntil([&] { return rectOf(program.window()) == rect; }))
      << rectOf(program.window());
}

TEST(ResidentE2e, AHotKeyThatAnotherProgramHoldsIsAWarningAndTheRestWorks) {
  Scratch dir;
  const std::string record = dir / "holder.txt";
  OwnedHandle holder = startProgram(windowFixtureExe(),
                                    "--record \"" + record + "\" --visible 1 --hot-key Ctrl+Alt+L",
                                    dir.path(), environmentBlock({}));
  ASSERT_TRUE(waitForLine(record, "ready")) << readWhole(record);
  // Windows gives a key combination to whoever registers it first, so the instance may start only
  // after the holder reports success. Otherwise the two would race, and the instance might get the
  // key.
  ASSERT_TRUE(waitForLine(record, "hotkey " + handleTitled(record, "fixture 1") + " registered"));
  const std::string name = unique("held");
  const Program program(dir, name);
  writeWhole(dir / "startlets.json",
             configuration(R"("hotkey":"Ctrl+Alt+L")",
                           {adoptingEntry(dir, name, R"("position":["0","0","50%","50%"])")}));
  {
    // The block ends the instance while the holder still has the key, so the combination is taken
    // for the instance's whole life.
    ResidentRun run(dir);
    ASSERT_TRUE(run.resident()) << run.out();
    // Only the beginning is matched, as the reason follows the colon. One line means that the
    // failed registration is reported once and not repeated.
    const auto lines = run.linesOf(kY + "Hot key Ctrl+Alt+L not registered: ");
    EXPECT_EQ(lines.size(), 1u) << run.out();
    moveAway(program.window());
    const Output applied = runProgram(startletsExe(), {"--apply"}, dir.path());
    EXPECT_EQ(applied.status, 0) << applied.out << applied.err;
    EXPECT_TRUE(waitUntil([&] { return rectOf(program.window()) == shareOfWorkArea(50); }));
  }
  // Closing a handle does not end its process; left running, the holder would keep the combination
  // from tests that come later.
  TerminateProcess(holder.get(), 0);
}

// A key that cannot be parsed is an error in the configuration, unlike one that is merely taken,
// which the test above expects to be a warning. The list of entries is empty, so nothing but the
// hot key can be the cause of status 3.
TEST(ResidentE2e, AMalformedHotKeyStopsTheRunAtStartUp) {
  Scratch dir;
  writeWhole(dir / "startlets.json", R"({"hotkey":"Ctrl+Hyper+L","entries":[]})");
  // --check must refuse the file with the same status and message as the run itself.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--stay"}, std::vector<std::string>{"--check"}}) {
    const Output run = runProgram(startletsExe(), arguments, dir.path());
    EXPECT_EQ(run.status, 3) << arguments[0] << run.out;
    EXPECT_NE(
        run.err.find("Error checking hotkey: 'Ctrl+Hyper+L' has 'Hyper', which is no modifier"),
        std::string::npos)
        << arguments[0] << run.err;
  }
  // The failed --stay left no instance behind.
  EXPECT_EQ(runProgram(startletsExe(), {"--stop"}, dir.path()).outLines(),
            std::vector<std::string>{"No resident instance of " + fullConfig(dir)});
}

TEST(ResidentE2e, ApplyAsksTheResidentInstanceOrPutsTheWindowsBackItself) {
  Scratch dir;
  const std::string name = unique("apply");
  const Program program(dir, name);
  writeWhole(dir / "startlets.json",
             configuration("", {adoptingEntry(dir, name, R"("position":["0","0","50%","50%"])")}));
  const std::string rect = shareOfWorkArea(50);
  {
    // The block bounds the instance's life: inside it --apply has someone to ask, after it the
    // same command on the same file has to do the work alone.
    ResidentRun run(dir);
    ASSERT_TRUE(run.resident()) << run.out();
    moveAway(program.window());
    const Output applied = runProgram(startletsExe(), {"--apply"}, dir.path());
    EXPECT_EQ(applied.status, 0) << applied.err;
    // Compared as a whole: the command prints this one line, and the placements are reported by
    // the instance.
    EXPECT_EQ(applied.outLines(),
              std::vector<std::string>{"The resident instance (process " +
                                       std::to_string(run.pid()) + ") put the windows back"});
    EXPECT_EQ(rectOf(program.window()), rect);  // placed before the answer came
    EXPECT_EQ(run.linesOf("startlets --apply").size(), 1u) << run.out();
    EXPECT_EQ(run.linesOf("Put back ").back(),
              "Put back 1 window of 1 entry at the request of --apply (0 entries not running)");
  }
  // No instance: the command does it itself, on its own output only.
  DeleteFileW(widen(dir / "main.log").c_str());
  moveAway(program.window());
  // With nobody to ask, the "Placed window" line that the instance wrote before is now expected in
  // the command's own output.
  const Output alone = runProgram(startletsExe(), {"--apply"}, dir.path());
  EXPECT_EQ(alone.status, 0) << alone.err;
  EXPECT_TRUE(placedAt(messages(alone.out), program.handle(), rect)) << alone.out;
  EXPECT_EQ(rectOf(program.window()), rect);
  // main.log was deleted above, so a single line written by the command would have created it
  // again.
  EXPECT_EQ(GetFileAttributesW(widen(dir / "main.log").c_str()), INVALID_FILE_ATTRIBUTES)
      << readWhole(dir / "main.log");
}

TEST(ResidentE2e, StopEndsTheInstanceCleanlyWithMainLogComplete) {
  Scratch dir;
  writeWhole(dir / "startlets.json", R"({"entries":[]})");
  const std::string config = fullConfig(dir);
  ResidentRun run(dir);
  ASSERT_TRUE(run.resident()) << run.out();
  // Taken while the instance runs, since the lines of --check and --stop are compared with it.
  const std::string pid = std::to_string(run.pid());
  EXPECT_TRUE(hasLine(runProgram(startletsExe(), {"--check"}, dir.path()).outLines(),
                      "Resident: process " + pid + " keeps the layout of this file"));
  // Stopped by hand instead of at the end of the test, because the answer, the exit status and the
  // finished log are what is examined.
  const Output stopped = run.stop();
  EXPECT_EQ(stopped.status, 0);
  EXPECT_EQ(stopped.outLines(), std::vector<std::string>{"Ended the resident instance (process " +
                                                         pid + ") of " + config});
  EXPECT_EQ(run.exitStatus(), 0) << run.out();
  // Every line whole, the run's and the instance's, the end last.
  const std::vector<std::string> lines = splitLines(readWhole(dir / "main.log"));
  ASSERT_FALSE(lines.empty());
  // The run and the instance both write to this file; a line cut short or mixed with another would
  // not parse.
  for (const std::string& line : lines) EXPECT_TRUE(testing::parseLogLine(line)) << line;
  EXPECT_EQ(messageOf(lines.back()), "Resident instance ended: asked by startlets --stop");
  EXPECT_TRUE(hasMessage(readWhole(dir / "main.log"), "Staying resident for " + config +
                                                          ": windows shown later are found by a "
                                                          "look once a second"));
  // Nothing runs any more.
  EXPECT_EQ(runProgram(startletsExe(), {"--stop"}, dir.path()).outLines(),
            std::vector<std::string>{"No resident instance of " + config});
  // The same question as before the stop, now with the opposite answer, so --check does not go by
  // a leftover of the ended instance.
  EXPECT_TRUE(hasLine(runProgram(startletsExe(), {"--check"}, dir.path()).outLines(),
                      "Resident: no instance for this file"));
}

// Both runs use one folder and so one configuration file, which is what makes the second replace
// the first. No --stop is involved: the first must end by itself, with status 0, because the
// second arrived.
TEST(ResidentE2e, ASecondStayTakesOver) {
  Scratch dir;
  writeWhole(dir / "startlets.json", R"({"entries":[]})");
  ResidentRun first(dir, "first");
  ASSERT_TRUE(first.resident()) << first.out();
  ResidentRun second(dir, "second");
  ASSERT_TRUE(second.resident()) << second.out();
  EXPECT_EQ(first.exitStatus(), 0) << first.out();
  // Kept because its one line also serves below as the exact text to look for in main.log.
  const std::vector<std::string> ended = first.linesOf("Resident instance ended: ");
  ASSERT_EQ(ended.size(), 1u) << first.out();
  EXPECT_EQ(messages(first.out()).back(), ended[0]);
  EXPECT_EQ(ended[0].rfind("Resident instance ended: another startlets --stay", 0), 0u) << ended[0];
  EXPECT_EQ(second.linesOf("Took over from ").size(), 1u) << second.out();
  EXPECT_EQ(second.linesOf("Took over from ")[0], "Took over from the resident instance (process " +
                                                      std::to_string(first.pid()) +
                                                      ") of this file");
  EXPECT_TRUE(second.running());
  // main.log goes on: the first instance's day, its last line, then the
  // second's run.
  const std::vector<std::string> log = messages(readWhole(dir / "main.log"));
  const auto firstEnd = std::find(log.begin(), log.end(), ended[0]);
  const auto tookOver = std::find(log.begin(), log.end(), second.linesOf("Took over from ")[0]);
  // Both searches must have succeeded before the order is compared: end() for the second would
  // count as later than any line and let the comparison pass.
  ASSERT_NE(firstEnd, log.end()) << readWhole(dir / "main.log");
  ASSERT_NE(tookOver, log.end()) << readWhole(dir / "main.log");
  EXPECT_LT(firstEnd, tookOver);
  // One for each instance; a main.log begun anew by the second would hold only its own.
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) {
                            return line.rfind("Staying resident for ", 0) == 0;
                          }),
            2);
}

TEST(ResidentE2e, AProgramStartedAgainAfterTheRunGetsItsWindowPlaced) {
  Scratch dir;
  const std::string name = unique("again");
  // A copy under a unique name, so the entry's procname can match no process but the ones this
  // test causes.
  const std::string exe = dir.copyOf(windowFixtureExe(), name);
  const std::string firstRecord = dir / "first.txt";
  // Unlike the adopting entries elsewhere, this one starts its program itself, with flags that
  // make the fixture record to first.txt. That gives the instance a first window to place before
  // the program is closed.
  writeWhole(
      dir / "startlets.json",
      configuration(R"("settle":300)",
                    {R"({"name":"Again","path":")" + forwardSlashes(exe) + R"(","procname":")" +
                     name + R"(","flags":["--record",")" + forwardSlashes(firstRecord) +
                     R"(","--visible","1","--lifetime","60000"],"waitwindow":10000,)"
                     R"("position":["0","0","50%","50%"]})"}));
  ResidentRun run(dir);
  ASSERT_TRUE(run.resident()) << run.out();
  ASSERT_EQ(run.linesOf("Placed window").size(), 1u) << run.out();
  // The user closes the program and starts it again.
  const HWND first = reinterpret_cast<HWND>(
      static_cast<std::uintptr_t>(std::stoull(handleTitled(firstRecord, "fixture 1"))));
  // The handle was recorded as decimal text and is turned back into an HWND above. Posting returns
  // before the window has reacted, hence the wait for "exit": the first process must be gone
  // before the second starts.
  PostMessageW(first, WM_CLOSE, 0, 0);
  ASSERT_TRUE(waitForLine(firstRecord, "exit"));
  const std::string againRecord = dir / "again.txt";
  DWORD pid = 0;
  // Started by the test and not by the instance, which must notice the window on its own. A second
  // record file keeps the "ready" of the first process from being taken for this one's.
  OwnedHandle again = startProgram(exe, "--record \"" + againRecord + "\" --visible 1", dir.path(),
                                   environmentBlock({}), "", "", &pid);
  ASSERT_TRUE(waitForLine(againRecord, "ready"));
  const std::string handle = handleTitled(againRecord, "fixture 1");
  // The first placement belongs to the start, so the second is the one of the new window.
  ASSERT_TRUE(run.waitFor("Placed window", 2)) << "process " << pid << "\n" << run.out();
  // Handle, process and name are all compared, which ties the line to the new process and not to
  // the closed one.
  EXPECT_EQ(run.linesOf("Window ").back(), "Window " + handle + " of process " +
                                               std::to_string(pid) + " (" + name +
                                               ") showed after the run");
  EXPECT_TRUE(placedAt({run.linesOf("Placed window").back()}, handle, shareOfWorkArea(50)))
      << run.out();
  const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::stoull(handle)));
  EXPECT_TRUE(waitUntil([&] { return rectOf(window) == shareOfWorkArea(50); })) << rectOf(window);
  TerminateProcess(again.get(), 0);
}

}  // namespace
}  // namespace startlets::e2e
