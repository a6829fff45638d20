// Values the system would cut short or choke on: refused with a clear error
// before anything reaches it, while the other entries run as usual.
#include "e2e_harness.hpp"

namespace startlets::e2e {
namespace {

// A console probe that startlets started by mistake would stay in the
// process list for a minute after its record is written.
const std::string kLingering = "PROBE_LINGER_MS=60000";

TEST(LimitsE2e, OverlongWorkdirFailsThatEntryOnlyAndNamesTheLimit) {
  Scratch dir;
  // 259 characters or more: the system refuses it, Wine's process creation
  // corrupts its caller's heap. Made with the long-path prefix.
  std::string longDir = dir.path() + "\\";
  longDir += std::string(259 - longDir.size(), 'w');
  ASSERT_TRUE(CreateDirectoryW(widen("\\\\?\\" + longDir).c_str(), nullptr));
  const std::string probe = dir.copyOf(consoleProbeExe(), "limit_probe.exe");
  writeWhole(dir / "startlets.json",
             R"({"entries":[{"name":"Long","path":")" + forwardSlashes(probe) + R"(","workdir":")" +
                 forwardSlashes(longDir) + R"("},)" + R"({"name":"Fine","path":")" +
                 forwardSlashes(probe) + R"("}]})");
  Output run = runStartlets(dir.path(), {"PROBE_RECORD=" + (dir / "p.txt")});
  EXPECT_EQ(run.status, 4) << run.out << run.err;
  EXPECT_NE(run.err.find("Error starting process: chdir " + forwardSlashes(longDir) +
                         ": the working directory is 259 characters long; the system accepts "
                         "at most 258"),
            std::string::npos)
      << run.err;
  int postLines = 0;
  for (const auto& m : messages(run.out)) postLines += m == "Post startlet";
  EXPECT_EQ(postLines, 2);                          // both runners finished
  EXPECT_TRUE(waitForLine(dir / "p.txt", "done"));  // the other entry's program ran
}

TEST(LimitsE2e, WorkdirLongOnlyOnceMadeAbsoluteFailsThatEntryAndCheckSaysSo) {
  Scratch dir;
  // The configuration's folder, where the run works, is 252 characters long:
  // "sub" is 256 once made absolute, "subdir12" 261; an entry without a
  // workdir would inherit a folder of 261 characters below it.
  std::string folder = dir.path() + "\\";
  folder += std::string(252 - folder.size(), 'f');
  const std::string deeper = folder + "\\subdir12";
  for (const std::string& made : {folder, folder + "\\sub", deeper}) {
    ASSERT_TRUE(CreateDirectoryW(widen("\\\\?\\" + made).c_str(), nullptr)) << made.size();
  }
  const std::string probe = dir.copyOf(consoleProbeExe(), "made_probe.exe");
  const std::string fine =
      R"({"name":"Fine","path":")" + forwardSlashes(probe) + R"(","workdir":"sub"})";
  const std::string relative = R"({"name":"Relative","path":")" + forwardSlashes(probe) +
                               R"(","workdir":"subdir12"},)" + fine;
  const std::string inherited = R"({"name":"Inherited","path":")" + forwardSlashes(probe) + "\"}";
  writeWhole(folder + "\\startlets.json", R"({"entries":[)" + relative + "]}");
  writeWhole(deeper + "\\startlets.json", R"({"entries":[)" + inherited + "]}");
  const struct {
    std::string config, error;
  } cases[] = {
      {folder + "\\startlets.json", "chdir subdir12: the working directory made absolute, " +
                                        deeper +
                                        ", is 261 characters long; the system accepts at most 258"},
      {deeper + "\\startlets.json",
       "chdir " + deeper +
           ": startlets' own working directory, which the program would inherit, is 261 "
           "characters long; the system accepts at most 258"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // startlets itself starts in the short folder: the long one is entered
    // through --config only.
    Output run = runStartlets(dir.path(), {"PROBE_RECORD=" + (dir / "p.txt")}, {},
                              "--config \"" + c.config + "\"");
    EXPECT_EQ(run.status, 4) << run.out << run.err;
    EXPECT_EQ(linesStartingWith(run.err, kError).size(), 1u) << run.err;
    EXPECT_NE(run.err.find("Error starting process: " + c.error), std::string::npos) << run.err;
    const std::vector<std::string> said = messages(run.out);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back().rfind("Finished in ", 0), 0u) << run.out;

    Output check = runStartlets(dir.path(), {}, {}, "--check --config \"" + c.config + "\"");
    EXPECT_EQ(check.status, 4) << check.err;  // the entry would fail
    EXPECT_EQ(linesStartingWith(check.out, "    the start would fail: "),
              std::vector<std::string>{"    the start would fail: " + c.error})
        << check.out;
  }
  // The entry with the short workdir ran.
  EXPECT_TRUE(waitForLine(dir / "p.txt", "done"));
}

TEST(LimitsE2e, NulCharactersAreRefusedWhereTheSystemWouldCutTheText) {
  Scratch dir;
  const std::string probe = dir.copyOf(consoleProbeExe(), "nul_probe.exe");
  const std::string record = dir / "p.txt";
  const std::vector<std::string> lingeringProbe = {"PROBE_RECORD=" + record, kLingering};
  // In a path: the system would test and start "<probe>" and ignore the rest.
  writeWhole(dir / "startlets.json",
             R"({"entries":[{"name":"P","path":")" + forwardSlashes(probe) + R"(\u0000.txt"}]})");
  Output run = runStartlets(dir.path(), lingeringProbe);
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("Error checking path: stat " + forwardSlashes(probe) +
                         "\\u0000.txt: the path contains a NUL character"),
            std::string::npos)
      << run.err;
  // In an argument: the program would get "a" and never see " --x" or "after".
  writeWhole(dir / "startlets.json", R"({"entries":[{"name":"F","path":")" + forwardSlashes(probe) +
                                         R"(","flags":["a\u0000 --x","after"]}]})");
  run = runStartlets(dir.path(), lingeringProbe);
  EXPECT_EQ(run.status, 4);
  EXPECT_NE(run.err.find("argument 1 (a\\u0000 --x) contains a NUL character"), std::string::npos)
      << run.err;
  // In a working directory.
  writeWhole(dir / "startlets.json", R"({"entries":[{"name":"W","path":")" + forwardSlashes(probe) +
                                         R"(","workdir":")" + forwardSlashes(dir.path()) +
                                         R"(\u0000/x"}]})");
  run = runStartlets(dir.path(), lingeringProbe);
  EXPECT_EQ(run.status, 4);
  EXPECT_NE(run.err.find("the working directory contains a NUL character"), std::string::npos)
      << run.err;
  EXPECT_EQ(processesNamed("nul_probe.exe"), std::vector<DWORD>{});  // the probe never started
  EXPECT_EQ(readWhole(record), "");
}

TEST(LimitsE2e, CommandLineOverTheSystemsLimitFailsWithTheFigures) {
  Scratch dir;
  const std::string probe = dir.copyOf(consoleProbeExe(), "cmd_probe.exe");
  writeWhole(dir / "startlets.json", R"({"entries":[{"name":"C","path":")" + forwardSlashes(probe) +
                                         R"(","flags":[")" + std::string(33000, 'x') + R"("]}]})");
  Output run = runStartlets(dir.path(), {"PROBE_RECORD=" + (dir / "p.txt"), kLingering});
  EXPECT_EQ(run.status, 4);
  const std::size_t length = forwardSlashes(probe).size() + 1 + 33000;
  EXPECT_NE(run.err.find("Error starting process: CreateProcess " + forwardSlashes(probe) +
                         ": the command line is " + std::to_string(length) +
                         " characters long; the system accepts at most 32766"),
            std::string::npos)
      << run.err.substr(0, 300);
  EXPECT_EQ(processesNamed("cmd_probe.exe"), std::vector<DWORD>{});  // the probe never started
  EXPECT_EQ(readWhole(dir / "p.txt"), "");
}

}  // namespace
}  // namespace startlets::e2e
