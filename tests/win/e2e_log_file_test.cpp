// "main.log" while other programs use it too: emptied by another program, or
// a second run started in the same folder. Every line lands whole at the end
// of what the file holds at that moment: no hole of NUL bytes, no line
// written over another.
#include "e2e_harness.hpp"

namespace startlets::e2e {
namespace {

// A run whose one entry starts a console probe and then waits 3 s before
// its action. The probe has no window, so the action writes one general
// line only: "Getting windows for process: <pid>".
class WaitingRun {
 public:
  explicit WaitingRun(const Scratch& dir) : dir_(dir) {
    const std::string probe = dir.copyOf(consoleProbeExe(), "waiting_probe.exe");
    writeWhole(dir / "startlets.json", R"({"entries":[{"name":"Slow","path":")" +
                                           forwardSlashes(probe) +
                                           R"(","action":"hide","actiondelay":3000}]})");
    process_ = startProgram(startletsExe(), "", dir.path(),
                            environmentBlock({"PROBE_RECORD=" + (dir / "probe.txt")}),
                            dir / "slow-stdout.txt", dir / "slow-stderr.txt");
  }

  // True once the runner is in its wait, with its first lines in main.log.
  bool waiting() const {
    for (int i = 0; i < 200; ++i, Sleep(100)) {
      if (readWhole(dir_ / "slow-stdout.txt").find("Waiting for 3.00 seconds") != std::string::npos)
        return true;
    }
    return false;
  }

  // Waits for the end of the run; its exit status.
  int finish() {
    if (WaitForSingleObject(process_.get(), 60000) != WAIT_OBJECT_0) {
      TerminateProcess(process_.get(), 99);
      ADD_FAILURE() << "startlets.exe did not end within 60 s";
    }
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    return static_cast<int>(code);
  }

  std::string actionLine() const {
    const std::string record = readWhole(dir_ / "probe.txt");
    return "Getting windows for process: " + record.substr(4, record.find('\n') - 4);
  }

 private:
  const Scratch& dir_;
  OwnedHandle process_;
};

// Every line of the file is a whole log line; their messages in order.
std::vector<std::string> wholeLines(const std::string& log) {
  EXPECT_EQ(log.find('\0'), std::string::npos) << "NUL bytes in main.log";
  std::vector<std::string> found;
  for (const std::string& line : splitLines(log)) {
    const auto parts = testing::parseLogLine(line);
    EXPECT_TRUE(parts) << "not a whole log line: " << line;
    if (parts) found.push_back(parts->message);
  }
  return found;
}

// The lines without the runs' summary lines, whose times vary; each run's
// summary is a whole line like the others.
std::vector<std::string> withoutSummaries(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    if (line.rfind("Finished in ", 0) != 0) kept.push_back(line);
  }
  return kept;
}

TEST(LogFileE2e, LinesAfterAnotherProgramEmptiedTheFileStartAtItsBeginning) {
  Scratch dir;
  WaitingRun run(dir);
  ASSERT_TRUE(run.waiting());
  {
    // What the sharing allows any other program: open it and empty it.
    OwnedHandle other(CreateFileW(widen(dir / "main.log").c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, TRUNCATE_EXISTING, 0,
                                  nullptr));
    ASSERT_TRUE(other.valid()) << win32::systemMessage(GetLastError());
  }
  EXPECT_EQ(run.finish(), 0);
  EXPECT_EQ(withoutSummaries(wholeLines(readWhole(dir / "main.log"))),
            std::vector<std::string>{run.actionLine()});
}

TEST(LogFileE2e, SecondRunInTheSameFolderEmptiesTheFileAndBothRunsAddWholeLines) {
  Scratch dir;
  WaitingRun first(dir);
  ASSERT_TRUE(first.waiting());
  writeWhole(dir / "other.json", R"({"entries":[]})");
  Output second = runStartlets(dir.path(), {"STARTLETS_PATH=" + (dir / "other.json")});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(first.finish(), 0);
  const std::vector<std::string> expected{"Parsing startlets: {\"entries\":[]}",
                                          "Validating paths of startlets", "Building process map",
                                          "Processing startlets", first.actionLine()};
  EXPECT_EQ(withoutSummaries(wholeLines(readWhole(dir / "main.log"))), expected);
}

}  // namespace
}  // namespace startlets::e2e
