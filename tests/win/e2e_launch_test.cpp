// Starting programs for real: the console probe records what it received
// (command line, directory, environment, standard handles, inherited files).
#include <map>

#include "e2e_harness.hpp"

namespace startlets::e2e {
namespace {

// The probe's record as "key" -> lines (values after the key and a space).
std::multimap<std::string, std::string> probeRecord(const std::string& path) {
  // Each line is cut at its first space only, so "arg 2 a b" is stored under "arg" with the value
  // "2 a b". A line without a space becomes a key with an empty value. Equal keys keep the order
  // of their insertion, which lets the test compare repeated "arg" lines as an ordered list.
  std::multimap<std::string, std::string> record;
  for (const std::string& line : splitLines(readWhole(path))) {
    const auto space = line.find(' ');
    record.emplace(line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1));
  }
  return record;
}

// Suited to keys that occur once, since find() on a multimap may return any of several equal
// entries. An absent key yields "<missing>", so a comparison fails with readable text instead of
// dereferencing end().
std::string first(const std::multimap<std::string, std::string>& record, const std::string& key) {
  auto it = record.find(key);
  return it == record.end() ? "<missing>" : it->second;
}

TEST(LaunchE2e, ProbeReceivesQuotedArgumentsDirectoryEnvironmentAndNullHandles) {
  Scratch dir;
  // The space in the file name means the program path itself has to be quoted on the command line.
  const std::string probe = dir.copyOf(consoleProbeExe(), "probe one.exe");
  CreateDirectoryW(widen(dir / "work").c_str(), nullptr);
  const std::string record = dir / "probe.txt";
  // After JSON unescaping the flags cover the quoting cases: empty, with a space, with quotes,
  // with a space and a trailing backslash, with an inner backslash, and plain. The "/./" at the
  // end of workdir is there so that the cleaned path differs from the written one.
  writeWhole(dir / "startlets.json",
             R"({"entries":[{"name":"Probe","path":")" + forwardSlashes(probe) +
                 R"(","flags":["", "a b", "say \"hi\"", "C:\\my dir\\", "back\\slash", "plain"],)"
                 R"("workdir":")" +
                 forwardSlashes(dir / "work") + R"(/./","actiondelay":125}]})");
  // Two pairs of names that differ only in case, one ASCII and one not, each with "first" before
  // "last", so the surviving value shows which item won.
  Output run = runStartlets(dir.path(), {"PROBE_RECORD=" + record, "DUPLICATE=first",
                                         "duplicate=last", "ÄVAR=first", "äVAR=last"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // The probe runs on its own and may still be writing when the runner returns. Everything below
  // reads the record, so the test stops here if "done" never appears.
  ASSERT_TRUE(waitForLine(record, "done")) << run.out;
  const auto probeLines = probeRecord(record);

  // The command line: the path as written, quoted like every argument.
  EXPECT_EQ(first(probeLines, "cmdline"), escaped("\"" + forwardSlashes(probe) +
                                                  "\" \"\" \"a b\" \"say \\\"hi\\\"\" "
                                                  "\"C:\\my dir\\\\\" back\\slash plain"));
  std::vector<std::string> args;
  for (auto [it, end] = probeLines.equal_range("arg"); it != end; ++it) args.push_back(it->second);
  EXPECT_EQ(args, (std::vector<std::string>{"0 " + escaped(forwardSlashes(probe)), "1 ", "2 a b",
                                            "3 say \"hi\"", escaped("4 C:\\my dir\\"),
                                            escaped("5 back\\slash"), "6 plain"}));
  // The working directory: the cleaned form.
  EXPECT_EQ(first(probeLines, "cwd"), escaped(dir / "work"));
  // Environment: one item per name (the last), SYSTEMROOT present.
  // Names that differ only in the case of a non-ASCII letter are one name
  // to the system too.
  int duplicates = 0;
  int umlautNames = 0;
  bool systemRoot = false;
  for (auto [it, end] = probeLines.equal_range("env"); it != end; ++it) {
    // The length 10 includes the "=", so a longer name that merely begins with DUPLICATE does not
    // count.
    if (_strnicmp(it->second.c_str(), "DUPLICATE=", 10) == 0) {
      ++duplicates;
      EXPECT_EQ(it->second, "duplicate=last");
    }
    // Both spellings are listed because _strnicmp in the default C locale folds ASCII letters
    // only. rfind(..., 0) == 0 is a starts-with test.
    if (it->second.rfind("ÄVAR=", 0) == 0 || it->second.rfind("äVAR=", 0) == 0) {
      ++umlautNames;
      EXPECT_EQ(it->second, "äVAR=last");
    }
    if (_strnicmp(it->second.c_str(), "SYSTEMROOT=", 11) == 0) systemRoot = true;
  }
  // The counts are needed besides the checks in the loop, which would pass unnoticed if no such
  // variable had reached the probe.
  EXPECT_EQ(duplicates, 1);
  EXPECT_EQ(umlautNames, 1);
  EXPECT_TRUE(systemRoot);
  // Standard handles on the null device; standard input at end at once.
  EXPECT_EQ(first(probeLines, "handle"), "stdin char");
  // Reading the null device returns zero bytes, so a program that asks for input sees end of file
  // instead of blocking.
  EXPECT_EQ(first(probeLines, "stdin-read"), "0");
  // No file handle of ours leaked into the child (main.log in particular).
  EXPECT_EQ(probeLines.count("openfile"), 0u) << first(probeLines, "openfile");

  // The message joins the arguments with single spaces and without quoting, unlike the real
  // command line. The empty flag therefore shows up as two spaces after the path.
  EXPECT_TRUE(hasMessage(run.out, kY + "Not running, starting with command '" +
                                      forwardSlashes(probe) +
                                      "  a b say \"hi\" C:\\my dir\\ "
                                      "back\\slash plain'" +
                                      kR));
  EXPECT_TRUE(hasMessage(run.out, "Changing workdir to: " + forwardSlashes(dir / "work")));
  EXPECT_TRUE(hasMessage(run.out, "Workdir changed to: " + forwardSlashes(dir / "work")));
  EXPECT_TRUE(
      hasMessage(run.out, kY + "Process started with pid: " + first(probeLines, "pid") + kR));
  // The 125 ms from the configuration are 0.125 seconds, expected here with two decimals as 0.12.
  EXPECT_TRUE(hasMessage(run.out, "Waiting for 0.12 seconds before post startlet for Probe"));
  EXPECT_TRUE(hasMessage(run.out, "Post startlet"));
  // Entry lines go to the console only.
  EXPECT_EQ(run.log.find("Processing startlet\n"), std::string::npos);
  // The newline in the search text keeps "Processing startlet" from matching inside "Processing
  // startlets".
  EXPECT_NE(run.log.find("Processing startlets\n"), std::string::npos);
}

TEST(LaunchE2e, ProgramKeepsRunningAfterStartletsEndsAndLogIsShared) {
  Scratch dir;
  const std::string probe = dir.copyOf(consoleProbeExe(), "lingering.exe");
  const std::string record = dir / "probe.txt";
  writeWhole(dir / "startlets.json", R"({"entries":[{"name":"L","path":")" + forwardSlashes(probe) +
                                         R"(","actiondelay":1500}]})");
  const std::string outPath = dir / "stdout.txt";
  // Started directly with its output in a file, because the test has to look at the runner while
  // it is still waiting, not after it has ended.
  OwnedHandle process =
      startProgram(startletsExe(), "", dir.path(),
                   environmentBlock({"PROBE_RECORD=" + record, "PROBE_LINGER_MS=4000"}), outPath,
                   dir / "stderr.txt");
  ASSERT_TRUE(process.valid());
  // While the runner waits, another program may open main.log to read and write.
  bool waiting = false;
  // Polls for up to about ten seconds. The 100 ms step is short against the 1500 ms delay, which
  // leaves time to open the log before the runner goes on.
  for (int i = 0; i < 100 && !waiting; ++i, Sleep(100)) {
    waiting = readWhole(outPath).find("Waiting for 1.50 seconds") != std::string::npos;
  }
  ASSERT_TRUE(waiting);
  // Windows checks sharing both ways: the runner's own handle must permit other readers and
  // writers, and the share flags here must permit the access the runner already holds. The handle
  // stays open until the test ends, so the runner also has to finish with the log shared.
  OwnedHandle shared(CreateFileW(widen(dir / "main.log").c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                 nullptr));
  EXPECT_TRUE(shared.valid()) << win32::systemMessage(GetLastError());
  ASSERT_EQ(WaitForSingleObject(process.get(), 30000), WAIT_OBJECT_0);
  // Starts at 1 so that a failed GetExitCodeProcess cannot pass for a clean exit.
  DWORD code = 1;
  GetExitCodeProcess(process.get(), &code);
  EXPECT_EQ(code, 0u);
  ASSERT_TRUE(waitForLine(record, "done"));
  // The probe lingers for 4000 ms against the runner's 1500 ms delay, so "exit" must not be there
  // yet. The longer wait that follows shows that the probe reached its own end and was not killed
  // along with the runner.
  EXPECT_FALSE(waitForLine(record, "exit", 0)) << "the probe should still be running";
  EXPECT_TRUE(waitForLine(record, "exit", 10000));
}

TEST(LaunchE2e, MissingWorkdirWarnsAndStartsInOwnDirectory) {
  Scratch dir;
  const std::string probe = dir.copyOf(consoleProbeExe(), "nowork.exe");
  const std::string record = dir / "probe.txt";
  writeWhole(dir / "startlets.json", R"({"entries":[{"name":"W","path":")" + forwardSlashes(probe) +
                                         R"(","workdir":")" + forwardSlashes(dir / "gone") +
                                         R"("}]})");
  Output run = runStartlets(dir.path(), {"PROBE_RECORD=" + record});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(hasMessage(
      run.out, kY + "Warning workdir '" + forwardSlashes(dir / "gone") + "' does not exist" + kR))
      << run.out;
  ASSERT_TRUE(waitForLine(record, "done"));
  // The probe was copied straight into the scratch directory, so that is the directory it falls
  // back to.
  EXPECT_EQ(first(probeRecord(record), "cwd"), escaped(dir.path()));
}

TEST(LaunchE2e, ProgramThatCannotStartLogsErrorRunsPostPhaseAndExitsFour) {
  Scratch dir;
  // The file exists, so the failure comes from CreateProcess and not from a failed search for the
  // program.
  writeWhole(dir / "broken.exe", "this is not a program");
  writeWhole(dir / "startlets.json", R"({"entries":[{"name":"B","path":")" +
                                         forwardSlashes(dir / "broken.exe") +
                                         R"(","action":"hide","actiondelay":60000}]})");
  Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 4);
  const auto errors = splitLines(run.err);
  ASSERT_EQ(errors.size(), 1u) << run.err;
  EXPECT_EQ(errors[0].rfind(kError, 0), 0u);
  // The expected text stops after the colon because the system's own message follows, and its
  // wording depends on the Windows language.
  EXPECT_NE(errors[0].find("Error starting process: CreateProcess " +
                           forwardSlashes(dir / "broken.exe") + ": "),
            std::string::npos)
      << errors[0];
  const auto lines = messages(run.out);
  // Guards the index below: size() is unsigned, so size() - 2 would wrap around with fewer than
  // two lines.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Post startlet");  // then the summary, with its one error
  EXPECT_NE(lines.back().find("0 started, 0 already running, 0 disabled, 1 failed to start; 1 "
                              "error"),
            std::string::npos)
      << lines.back();
  EXPECT_NE(run.log.find("Error starting process"), std::string::npos);
}

TEST(LaunchE2e, AdoptsRunningProcessByItsRealIdWithoutStartingAnother) {
  Scratch dir;
  // Running programs are matched by process name, so the tick count keeps a fixture from another
  // run from being found as well.
  const std::string name = "adopt" + std::to_string(GetTickCount()) + ".exe";
  const std::string fixture = dir.copyOf(windowFixtureExe(), name);
  const std::string record = dir / "fixture.txt";
  DWORD pid = 0;
  OwnedHandle running = startProgram(fixture, "--record \"" + record + "\" --lifetime 20000",
                                     dir.path(), environmentBlock({}), "", "", &pid);
  // The fixture must be up before the runner looks for it, or the runner would find nothing to
  // adopt.
  ASSERT_TRUE(waitForLine(record, "ready"));
  writeWhole(dir / "startlets.json", R"({"entries":[{"name":"A","path":")" +
                                         forwardSlashes(fixture) + R"(","procname":")" + name +
                                         R"(","actiondelay":60000}]})");
  Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(
      hasMessage(run.out, kG + "Already running" + kR + " with pids: " + std::to_string(pid)))
      << run.out;
  EXPECT_EQ(run.out.find("Not running"), std::string::npos);
  EXPECT_EQ(linesStartingWith(readWhole(record), "pid ").size(), 1u);
  // The runner only adopted this process, so the test has to end it. Windows does not delete an
  // executable while it is running.
  TerminateProcess(running.get(), 0);
}

TEST(LaunchE2e, BareNameInCurrentDirectoryRunsOnlyWhenPathNamesTheSameFile) {
  Scratch dir;
  dir.copyOf(consoleProbeExe(), "bareprobe.exe");
  writeWhole(dir / "startlets.json", R"({"entries":[{"name":"Bare","path":"bareprobe.exe"}]})");
  const std::string record = dir / "probe.txt";
  // Found only through the current directory: refused.
  Output refused =
      runStartlets(dir.path(), {"PROBE_RECORD=" + record, "PATH=C:\\windows"}, {"PATH"});
  EXPECT_EQ(refused.status, 4);
  EXPECT_NE(refused.err.find("Error starting process: find bareprobe.exe: cannot run executable "
                             "found relative to current directory"),
            std::string::npos)
      << refused.err;
  // The start is announced under the bare name even though the launch is then refused.
  EXPECT_TRUE(
      hasMessage(refused.out, kY + "Not running, starting with command 'bareprobe.exe'" + kR));
  // The same file through an absolute "path" entry: started under that name.
  Output started = runStartlets(
      dir.path(), {"PROBE_RECORD=" + record, "PATH=C:\\windows;\"" + dir.path() + "\""}, {"PATH"});
  EXPECT_EQ(started.status, 0) << started.err;
  // Once found through PATH, the command shows the full path instead of the bare name from the
  // configuration. The directory stands in quotes inside PATH, so the search has to cope with
  // quoted entries.
  EXPECT_TRUE(hasMessage(started.out, kY + "Not running, starting with command '" +
                                          (dir / "bareprobe.exe") + "'" + kR))
      << started.out;
  // The refused run started no probe, so "done" can only come from the second run.
  ASSERT_TRUE(waitForLine(record, "done"));
}

TEST(LaunchE2e, TwoEntriesStartSideBySide) {
  Scratch dir;
  const std::string a = dir.copyOf(consoleProbeExe(), "side_a.exe");
  const std::string b = dir.copyOf(consoleProbeExe(), "side_b.exe");
  writeWhole(dir / "startlets.json", R"({"entries":[{"name":"A","path":")" + forwardSlashes(a) +
                                         R"(","actiondelay":2000},)"
                                         R"({"name":"B","path":")" +
                                         forwardSlashes(b) + R"(","actiondelay":2000}]})");
  Output run = runStartlets(dir.path(), {"PROBE_RECORD=" + (dir / "probes.txt")});
  EXPECT_EQ(run.status, 0) << run.err;
  // Side by side: both programs are started before either runner's delay is
  // over. One after the other, A's post-launch phase would come before B's
  // start. (Order, not elapsed time, so a busy machine cannot fail it.)
  int postLines = 0;
  // Counts starts only while no post line has been seen. One entry after the other would print
  // start, post, start, post and give 1; side by side gives 2.
  int startedBeforeAnyPost = 0;
  for (const auto& m : messages(run.out)) {
    postLines += m == "Post startlet";
    if (postLines == 0 && m.find("Process started with pid: ") != std::string::npos) {
      ++startedBeforeAnyPost;
    }
  }
  EXPECT_EQ(startedBeforeAnyPost, 2) << run.out;
  EXPECT_EQ(postLines, 2);
}

}  // namespace
}  // namespace startlets::e2e
