// The order of starts, the computer filter and environment variables in
// paths, with the real startlets.exe and the fixture programs: the fixtures'
// own records show what started when and with what.
#include "e2e_harness.hpp"

namespace startlets::e2e {
namespace {

// The pid that startlets reports for the entry named `name`, or "" if none.
std::string startedPid(const Output& run, const std::string& name) {
  // The prefix is searched for anywhere in the line, so the time in front of the name does not
  // matter. A name that ends in another entry's name would match as well, so entries of one test
  // need names that do not end alike.
  const std::string prefix = name + kR + ": " + kY + "Process started with pid: ";
  for (const std::string& line : splitLines(run.out)) {
    const auto at = line.find(prefix);
    if (at == std::string::npos) continue;
    const std::string rest = line.substr(at + prefix.size());
    // The pid ends where the next escape sequence begins; without one, find gives npos and the
    // rest of the line is taken.
    return rest.substr(0, rest.find('\x1b'));
  }
  return "";
}

// The position of the first line of `lines` equal to `line`, or the count.
std::size_t positionOf(const std::vector<std::string>& lines, const std::string& line) {
  // A missing line gives the count, which is greater than every real position. In a less-than
  // check a missing left side therefore fails, but a missing right side passes, so callers must
  // first make sure that the right-hand line is there.
  return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

// The computer's DNS host name in the system's own spelling, or "" when the call fails. On success
// the call sets `size` to the length without the terminating NUL, so the string built from it has
// no NUL at its end.
std::string thisComputer() {
  wchar_t name[256];
  DWORD size = 256;
  if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return "";
  return narrow(std::wstring(name, size));
}

// The proof lies in the record that both fixtures share: First's pid line leads it, and the
// "minimized" line of First's window stands before Second's pid line.
TEST(StartOrderE2e, TheSecondProgramStartsOnlyAfterTheFirstsWindowWasMinimised) {
  Scratch dir;
  // The tick count gives the programs names of this run's own, so that a fixture left from an
  // earlier run, which may live for 10 seconds, is not taken for one of these.
  const std::string stamp = std::to_string(GetTickCount());
  const std::string first = dir.copyOf(windowFixtureExe(), "first" + stamp + ".exe");
  const std::string second = dir.copyOf(windowFixtureExe(), "second" + stamp + ".exe");
  // Both fixtures append to one record, so its line order is the order of
  // their events.
  const std::string record = forwardSlashes(dir / "order.txt");
  // The second entry comes first in the file: only "after" holds it back.
  writeWhole(
      dir / "startlets.json",
      R"({"entries":[{"name":"Second","path":")" + forwardSlashes(second) +
          R"(","flags":["--record",")" + record +
          R"(","--lifetime","10000","--visible","0","--invisible","0"],"after":["First"]},)" +
          R"({"name":"First","path":")" + forwardSlashes(first) + R"(","flags":["--record",")" +
          record +
          R"(","--lifetime","10000","--visible","1","--invisible","0","--show-after","1500"],)" +
          R"("action":"hide","waitwindow":15000}]})");
  Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  const std::string firstPid = startedPid(run, "First");
  const std::string secondPid = startedPid(run, "Second");
  ASSERT_NE(firstPid, "") << run.out;
  ASSERT_NE(secondPid, "") << run.out;
  // Second writes its record on its own time, perhaps after startlets has ended. Without this wait
  // its pid line could be missing, and the less-than check on the positions below would pass
  // without proving anything.
  ASSERT_TRUE(waitForLine(record, "pid " + secondPid)) << readWhole(record);

  // One reading of the record serves all the positions, as the fixtures may still be appending to
  // it.
  const std::vector<std::string> lines = splitLines(readWhole(record));
  std::string window;
  for (const std::string& line : lines) {
    // "window " has 7 characters, so the handle runs from there to the next space: in "window 1234
    // x" the space is at 11, and 11 - 7 gives the 4 characters "1234".
    if (line.rfind("window ", 0) == 0) {
      window = line.substr(7, line.find(' ', 7) - 7);
      break;
    }
  }
  ASSERT_NE(window, "") << readWhole(record);
  // A start in the order of the file would put Second's pid line here instead.
  EXPECT_EQ(positionOf(lines, "pid " + firstPid), 0u) << readWhole(record);
  EXPECT_LT(positionOf(lines, "minimized " + window), positionOf(lines, "pid " + secondPid))
      << readWhole(record);
  EXPECT_TRUE(hasMessage(run.out, "Waiting for 'First' to be ready")) << run.out;
}

// The cycle is found before any program starts, and the message walks it from the first entry in
// the file back to that same entry. The same configuration then goes through --check, which must
// give the same status and error but leave no log.
TEST(StartOrderE2e, ACycleIsRefusedWithStatusThreeByARunAndByTheCheck) {
  Scratch dir;
  // All three entries use a program that exists, so the path check has nothing to report and the
  // cycle is the one error.
  const std::string probe = forwardSlashes(dir.copyOf(consoleProbeExe(), "cycle_probe.exe"));
  writeWhole(dir / "startlets.json",
             R"({"entries":[{"name":"Mail","path":")" + probe + R"(","after":["VPN"]},)" +
                 R"({"name":"VPN","path":")" + probe + R"(","after":["Vault"]},)" +
                 R"({"name":"Vault","path":")" + probe + R"(","after":["Mail"]}]})");
  const std::string error =
      "Error checking order: entries wait for each other in a cycle: 'Mail' after 'VPN' after "
      "'Vault' after 'Mail'";
  Output run = runStartlets(dir.path(), {"PROBE_RECORD=" + (dir / "p.txt")});
  EXPECT_EQ(run.status, 3) << run.out;
  EXPECT_EQ(messages(run.err), std::vector<std::string>{error});
  // The error is the last message of the log: no summary follows a refused run.
  EXPECT_EQ(messages(run.log).back(), error);
  EXPECT_FALSE(hasMessage(run.out, "Processing startlets")) << run.out;

  // The run above left its main.log here; unless it is deleted, the last check of this test would
  // find that file and fail.
  DeleteFileW(widen(dir / "main.log").c_str());
  Output check = runStartlets(dir.path(), {}, {}, "--check");
  EXPECT_EQ(check.status, 3);
  EXPECT_EQ(check.out, "");
  EXPECT_EQ(messages(check.err), std::vector<std::string>{error});
  // Invalid attributes mean that there is no such file: --check did not create a log.
  EXPECT_EQ(GetFileAttributesW(widen(dir / "main.log").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A variable that is set is replaced in the path, the working directory and the flags; the name of
// an unset one and a lone percent sign stay as they were written.
TEST(StartOrderE2e, VariablesInPathWorkdirAndFlagsReachTheProgramExpanded) {
  Scratch dir;
  // The space in the folder's name makes the expanded path and working directory contain one too,
  // so a command line that splits at spaces would fail here.
  CreateDirectoryW(widen(dir / "tools dir").c_str(), nullptr);
  const std::string probe = dir / "tools dir\\probe.exe";
  CopyFileW(widen(consoleProbeExe()).c_str(), widen(probe).c_str(), FALSE);
  const std::string record = dir / "probe.txt";
  // The four flags are a variable whose value has a space, one that is not set, a percent sign
  // without a partner, and a variable with text right after it.
  writeWhole(dir / "startlets.json",
             R"({"entries":[{"name":"Probe","path":"%ORDER_TOOLS%/probe.exe",)"
             R"("flags":["%ORDER_GREETING%","%ORDER_UNSET%","100%","%ORDER_GREETING%!"],)"
             R"("workdir":"%ORDER_TOOLS%"}]})");
  Output run =
      runStartlets(dir.path(),
                   {"PROBE_RECORD=" + record, "ORDER_TOOLS=" + forwardSlashes(dir / "tools dir"),
                    "ORDER_GREETING=hello world"},
                   {"ORDER_UNSET"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  ASSERT_TRUE(waitForLine(record, "done")) << run.out;
  const std::string expandedPath = forwardSlashes(probe);
  const std::string probeRecord = readWhole(record);
  // "hello world" must arrive as one argument although it has a space, and the expansion must not
  // add to or take from the number of arguments.
  EXPECT_EQ(linesStartingWith(probeRecord, "arg "),
            (std::vector<std::string>{"arg 0 " + expandedPath, "arg 1 hello world",
                                      "arg 2 %ORDER_UNSET%", "arg 3 100%", "arg 4 hello world!"}));
  // The probe writes a backslash as two.
  std::string workdir;
  // The folder C:\t, for example, is expected as C:\\t. The configuration gave it with forward
  // slashes, but the system reports the current directory with backslashes.
  for (char c : dir / "tools dir") workdir += c == '\\' ? std::string("\\\\") : std::string(1, c);
  EXPECT_EQ(linesStartingWith(probeRecord, "cwd "), std::vector<std::string>{"cwd " + workdir});
  // The message joins the arguments with plain spaces and no quotes, so it cannot show where one
  // ends; the probe's "arg" lines above do that.
  EXPECT_TRUE(hasMessage(run.out, kY + "Not running, starting with command '" + expandedPath +
                                      " hello world %ORDER_UNSET% 100% hello world!'" + kR))
      << run.out;
}

// An entry whose program cannot start (an argument with a NUL, which the
// system would cut short) holds nobody back: the entry after it starts at
// once, while the failed one still waits out its window wait.
TEST(StartOrderE2e, AFailedPrerequisiteLetsTheNextEntryStartAtOnce) {
  Scratch dir;
  const std::string probe = forwardSlashes(dir.copyOf(consoleProbeExe(), "after_probe.exe"));
  writeWhole(dir / "startlets.json", R"({"entries":[{"name":"Broken","path":")" + probe +
                                         R"(","flags":["x\u0000y"],"waitwindow":4000},)" +
                                         R"({"name":"Next","path":")" + probe +
                                         R"(","after":["Broken"]}]})");
  Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 4) << run.out << run.err;  // the failed start's error line
  const std::vector<std::string> lines = splitLines(run.out);
  // Lines are compared by their ends because they begin with a time that differs from run to run.
  // As with positionOf, the count stands for "not found".
  const auto lineWith = [&](const std::string& text) {
    return static_cast<std::size_t>(
        std::find_if(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.ends_with(text); }) -
        lines.begin());
  };
  const std::size_t nextStarts = lineWith("Next" + kR + ": Processing startlet");
  // The entry's "waitwindow" of 4000 milliseconds is printed as 4.00 seconds.
  const std::size_t waitOver =
      lineWith("Broken" + kR + ": " + kY + "No matching window appeared within 4.00 seconds" + kR);
  // This one guard is enough for both positions: if Next's line were missing, its position would
  // be the count, which is not less than waitOver, and the next check would fail.
  ASSERT_LT(waitOver, lines.size()) << run.out;
  EXPECT_LT(nextStarts, waitOver) << run.out;
}

TEST(StartOrderE2e, AnEntryForAnotherComputerIsSkipped) {
  Scratch dir;
  const std::string computer = thisComputer();
  ASSERT_NE(computer, "");
  // The name goes into the configuration in lower case, so where the system's spelling has
  // capitals the match has to ignore case.
  std::string lower = computer;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char may hold.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string probe = forwardSlashes(dir.copyOf(consoleProbeExe(), "here_probe.exe"));
  const std::string record = dir / "here.txt";
  // Here lists a pattern that does not match before the name that does: one match among several is
  // enough to run.
  writeWhole(dir / "startlets.json", R"({"entries":[{"name":"Here","path":")" + probe +
                                         R"(","computers":["no-such-*",")" + lower +
                                         R"("]},{"name":"Elsewhere","path":")" + probe +
                                         R"(","computers":["no-such-computer-*"]}]})");
  Output run = runStartlets(dir.path(), {"PROBE_RECORD=" + record});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(waitForLine(record, "done")) << run.out;
  // The message shows the computer's name in the system's spelling, not the lower-case form from
  // the configuration, and then the whole entry.
  EXPECT_TRUE(hasMessage(run.out, kY + "Startlet not for this computer (" + computer +
                                      "): {Name:Elsewhere Path:" + probe +
                                      " Disabled:false Procname: Procs:[] ProcsAction: Flags:[] "
                                      "Workdir: Action: ActionParams:[] ActionDelay:0 "
                                      "Computers:[no-such-computer-*]}" +
                                      kR))
      << run.out;
  // The 2 entries are accounted for as 1 started and 1 skipped, and a skipped entry is no error.
  // The skipped count stands between the disabled and the failed ones; the summary of an empty
  // configuration has no such count.
  const std::string last = messages(run.out).back();
  EXPECT_NE(last.find(" seconds: 2 entries, 1 started, 0 already running, 0 disabled, 1 skipped, "
                      "0 failed to start; 0 errors"),
            std::string::npos)
      << last;
}

// "days" and "power" are judged by the system's own clock and power status:
// an entry for today and this power runs, one for another day and one for
// the other power are skipped.
TEST(StartOrderE2e, EntriesForAnotherDayOrPowerAreSkipped) {
  Scratch dir;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // wDayOfWeek counts from Sunday as 0, so the order of this table matters.
  static const char* const kDays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
  const std::string today = kDays[now.wDayOfWeek];
  // The remainder takes Saturday on to Sunday: (6 + 1) % 7 is 0.
  const std::string tomorrow = kDays[(now.wDayOfWeek + 1) % 7];
  SYSTEM_POWER_STATUS status{};
  ASSERT_TRUE(GetSystemPowerStatus(&status));
  // The power the machine is not on, when it can tell.
  const bool powerKnown = status.ACLineStatus <= 1;
  // An unknown status gives "ac" here, but the Power entry is then expected to run rather than to
  // be skipped.
  const std::string otherPower = status.ACLineStatus == 1 ? "battery" : "ac";
  const std::string probe = forwardSlashes(dir.copyOf(consoleProbeExe(), "day_probe.exe"));
  const std::string record = dir / "today.txt";
  writeWhole(dir / "startlets.json",
             R"({"entries":[{"name":"Today","path":")" + probe + R"(","days":[")" + today +
                 R"("]},{"name":"Tomorrow","path":")" + probe + R"(","days":[")" + tomorrow +
                 R"("]},{"name":"Power","path":")" + probe + R"(","power":")" + otherPower +
                 R"("}]})");
  Output run = runStartlets(dir.path(), {"PROBE_RECORD=" + record});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(waitForLine(record, "done")) << run.out;
  EXPECT_TRUE(hasMessage(run.out, kY + "Startlet not for today (" + today +
                                      "): {Name:Tomorrow Path:" + probe +
                                      " Disabled:false Procname: Procs:[] ProcsAction: Flags:[] "
                                      "Workdir: Action: ActionParams:[] ActionDelay:0 Days:[" +
                                      tomorrow + "]}" + kR))
      << run.out;
  // Tomorrow is skipped in either case, Power only when the machine's power is known.
  const std::string skipped = powerKnown ? "2 skipped" : "1 skipped";
  if (powerKnown) {
    // The message names the power the machine is on, not the one the entry asks for: an "ac" entry
    // on a machine running on battery gives "not on battery power".
    EXPECT_NE(run.out.find(otherPower == "ac" ? "Startlet not on battery power: {Name:Power"
                                              : "Startlet not on AC power: {Name:Power"),
              std::string::npos)
        << run.out;
  }
  const std::string last = messages(run.out).back();
  // The number started is left out of the checks, since it is 1 or 2 depending on whether the
  // power is known.
  EXPECT_NE(last.find(" seconds: 3 entries, "), std::string::npos) << last;
  EXPECT_NE(last.find(skipped), std::string::npos) << last;
}

}  // namespace
}  // namespace startlets::e2e
