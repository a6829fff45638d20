// The order of starts ("after", "startdelay"), the computer filter
// ("computers") and environment variables in paths, through the driver and
// the runners against the in-memory desktop, whose clock moves only when a
// runner sleeps.
#include <gtest/gtest.h>

#include "run_harness.hpp"
#include "startlets/commands/check_report.hpp"
#include "startlets/run/start_order.hpp"

namespace startlets::testing {
namespace {

// The programs in the order in which the desktop recorded their launches, so comparing the whole
// list checks the order of starts as well as their number.
std::vector<std::string> launchedPrograms(FakeDesktop& desktop) {
  std::vector<std::string> programs;
  for (const ProcessLaunch& launch : desktop.launches()) programs.push_back(launch.program);
  return programs;
}

// A call that was not made gives calls.size(), beyond every real index, so it fails as the left
// side of an EXPECT_LT.
std::size_t callIndex(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<std::size_t>(std::find(calls.begin(), calls.end(), call) - calls.begin());
}

// Being ready is a point between the start and the end: later than A's process start and its
// action delay, earlier than the end of its watch. B stands first in the file and still has to
// wait.
TEST(StartOrder, AnEntryIsReadyOnceItActedOnItsWindowsNotAfterItsWatch) {
  FakeDesktop desktop;
  // The first start gets pid 5000, whose window shows 3 s into the run.
  desktop.windows = {{7001, 5000, true, {}, "", "", 3000}};
  configure(desktop, R"({"entries":[
      {"name":"B","path":"C:/b.exe","after":["A"]},
      {"name":"A","path":"C:/a.exe","action":"hide","actiondelay":2000,"waitwindow":10000,
       "watch":5000}]})",
            {"C:/a.exe", "C:/b.exe"});
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, 0) << run.err;
  // A: started at 0, delay until 2.00 s, window there from 3.00 s and
  // acted on within a quarter second, minimised; only then B goes on, while
  // A still watches.
  std::vector<std::string> b = entryLines(run, "B");
  ASSERT_GE(b.size(), 2u) << run.out;
  const std::string ready = kG + "'A' is ready after ";
  // An assertion, because the next line takes the number from right behind this prefix.
  ASSERT_EQ(b[1].rfind(ready, 0), 0u) << b[1];
  // The time depends on when the window is next looked for, so it is read as a number and held to
  // a range. stod stops at the first character that is not part of the number, which leaves "
  // seconds" and the colour code aside.
  const double readyAt = std::stod(b[1].substr(ready.size()));
  EXPECT_GE(readyAt, 3.0) << b[1];
  EXPECT_LT(readyAt, 3.25) << b[1];
  // The line with the varying time has been checked by now; without it the rest can be compared
  // word for word.
  b.erase(b.begin() + 1);
  EXPECT_EQ(b, (std::vector<std::string>{
                   "Waiting for 'A' to be ready",
                   "Processing startlet",
                   kY + "Not running, starting with command 'C:/b.exe'" + kR,
                   kY + "Process started with pid: 5001" + kR,
                   "Waiting for 0.00 seconds before post startlet for B",
                   "Post startlet",
                   kG + "Nothing to do" + kR,
               }));
  EXPECT_EQ(launchedPrograms(desktop), (std::vector<std::string>{"C:/a.exe", "C:/b.exe"}));
  const auto calls = desktop.calls();
  // A's "hide" reaches the desktop as ShowWindow with 6, SW_MINIMIZE in Win32. Its place in the
  // list of calls shows that B's process was created after the action, and not just logged later.
  EXPECT_LT(callIndex(calls, "ShowWindow 7001 6"),
            callIndex(calls, "CreateProcess C:/b.exe -> 5001"));
  // A did watch to the end, so B's early start is not owed to a missing watch.
  EXPECT_TRUE(contains(entryLines(run, "A"), "Watch ended"));
}

TEST(StartOrder, FailedDisabledAndSkippedEntriesAreReadyAtOnce) {
  FakeDesktop desktop;
  desktop.processes = {processEntry(4312, 4, u"editor.exe")};
  // Three ways not to run: Broken has no path and fails in its own runner, Off is disabled, and
  // Laptop's patterns do not match Desk-01. W itself finds editor.exe running, so it counts as
  // already running.
  configure(desktop, R"({"entries":[
      {"name":"Broken"},
      {"name":"Off","path":"C:/e.exe","disabled":true},
      {"name":"Laptop","path":"C:/e.exe","computers":["LAPTOP*","NOTEBOOK"]},
      {"name":"W","path":"C:/e.exe","procname":"editor.exe","after":["Off","Laptop","Broken"]}]})",
            {"C:/e.exe"});
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, kExitRunnerErrors);  // the failed start's error line
  const auto lines = entryLines(run, "W");
  // One waiting line, three outcomes and "Processing startlet" make five, so lines[4] below
  // exists. The outcomes are looked up without their position, since Broken's may come at a
  // different moment than the others.
  ASSERT_GE(lines.size(), 5u) << run.out;
  EXPECT_EQ(lines[0], "Waiting for 'Off', 'Laptop' and 'Broken' to be ready");
  // The driver marks the entries that do not run in file order, before the
  // runners start; the failed start comes whenever its runner gets there.
  EXPECT_TRUE(contains(lines, "'Off' is disabled; not waiting for it"));
  EXPECT_TRUE(contains(lines, "'Laptop' does not run on this computer; not waiting for it"));
  EXPECT_TRUE(contains(lines, kY + "'Broken' failed to start; going on after 0.00 seconds" + kR));
  EXPECT_EQ(lines[4], "Processing startlet");
  EXPECT_TRUE(contains(run.outLines(),
                       kY +
                           "Startlet not for this computer (Desk-01): {Name:Laptop Path:C:/e.exe "
                           "Disabled:false Procname: Procs:[] ProcsAction: Flags:[] Workdir: "
                           "Action: ActionParams:[] ActionDelay:0 Computers:[LAPTOP* NOTEBOOK]}" +
                           kR));
  // Each entry falls under one heading: W already running, Off disabled, Laptop skipped, Broken
  // failed. Only the failure adds to the errors.
  EXPECT_EQ(run.outLines().back(),
            "Finished in 0.00 seconds: 4 entries, 0 started, 1 already running, 1 disabled, 1 "
            "skipped, 1 failed to start; 1 error");
}

// An entry whose program cannot start is no prerequisite worth waiting for:
// the entries after it go on at once, not after its window wait.
TEST(StartOrder, AFailedStartIsMarkedAtOnceNotAfterItsWindowWait) {
  FakeDesktop desktop;
  configure(desktop, R"({"entries":[
      {"name":"Broken","path":"C:/e.exe","waitwindow":5000},
      {"name":"W","path":"C:/e.exe","after":["Broken"]}]})",
            {"C:/e.exe"});
  // This makes W's own start fail too, which is why the test looks at single lines and not at the
  // status.
  desktop.startFailure = "Access is denied.";
  RunOutput run = runStartlets(desktop);
  EXPECT_TRUE(contains(entryLines(run, "W"),
                       kY + "'Broken' failed to start; going on after 0.00 seconds" + kR))
      << run.out;
  // Broken still sits out its own window wait of 5000 ms. Together with W's line at 0.00 seconds
  // this shows that the mark is set before that wait and not after it.
  EXPECT_TRUE(contains(entryLines(run, "Broken"),
                       kY + "No matching window appeared within 5.00 seconds" + kR));
}

// The file lists the entries in exactly the reverse of the order in which they must start, so
// starting them in file order would fail.
TEST(StartOrder, AChainOfThreeStartsInItsOrderWhateverTheFileOrder) {
  FakeDesktop desktop;
  configure(desktop, R"({"entries":[
      {"name":"Mail","path":"C:/mail.exe","after":["Vault"]},
      {"name":"Vault","path":"C:/vault.exe","after":["VPN"],"actiondelay":500},
      {"name":"VPN","path":"C:/vpn.exe","actiondelay":1000}]})",
            {"C:/mail.exe", "C:/vault.exe", "C:/vpn.exe"});
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(launchedPrograms(desktop),
            (std::vector<std::string>{"C:/vpn.exe", "C:/vault.exe", "C:/mail.exe"}));
  const auto vault = entryLines(run, "Vault");
  const auto mail = entryLines(run, "Mail");
  ASSERT_GE(vault.size(), 2u);
  ASSERT_GE(mail.size(), 2u);
  // Times count from the start of the run. VPN is ready after its action delay of 1.00 s; Vault
  // starts only then and adds 0.50 s, which makes 1.50 s. Mail adds no delay, so the run ends at
  // 1.50 s as well.
  EXPECT_EQ(vault[1], kG + "'VPN' is ready after 1.00 seconds" + kR);
  EXPECT_EQ(mail[1], kG + "'Vault' is ready after 1.50 seconds" + kR);
  EXPECT_EQ(run.outLines().back(),
            "Finished in 1.50 seconds: 3 entries, 3 started, 0 already running, 0 disabled, 0 "
            "failed to start; 0 errors");
}

// Heavy looks for its process only after its delay. A copy that appeared during the sleep is
// therefore found and kept, with no second start.
TEST(StartOrder, StartDelayComesAfterTheWaitAndAProgramStartedMeanwhileIsAdopted) {
  FakeDesktop desktop;
  desktop.processes = {processEntry(4312, 4, u"editor.exe")};
  bool added = false;
  // Plays a user or another program starting heavy.exe while Heavy is still delayed. The flag
  // keeps it to one process, as the hook runs on later sleeps too.
  desktop.onSleep = [&](std::int64_t now) {
    if (now >= 60000 && !added) {
      added = true;
      desktop.processes.push_back(processEntry(900, 4, u"heavy.exe"));
    }
  };
  configure(desktop, R"({"entries":[
      {"name":"Heavy","path":"C:/heavy.exe","procname":"heavy.exe","startdelay":60000},
      {"name":"Next","path":"C:/next.exe","after":["Heavy"],"startdelay":1500},
      {"name":"Now","path":"C:/next.exe","procname":"editor.exe","startdelay":-5}]})",
            {"C:/heavy.exe", "C:/next.exe"});
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(entryLines(run, "Heavy"), (std::vector<std::string>{
                                          "Delaying the start by 60.00 seconds",
                                          "Start delay over",
                                          "Processing startlet",
                                          kG + "Already running" + kR + " with pids: 900",
                                          "Post startlet",
                                          kG + "Nothing to do" + kR,
                                      }));
  const auto next = entryLines(run, "Next");
  ASSERT_GE(next.size(), 5u);
  // Only the first five lines are compared: the wait for Heavy comes first, and the entry's own
  // delay begins after it.
  EXPECT_EQ(std::vector<std::string>(next.begin(), next.begin() + 5),
            (std::vector<std::string>{
                "Waiting for 'Heavy' to be ready", kG + "'Heavy' is ready after 60.00 seconds" + kR,
                "Delaying the start by 1.50 seconds", "Start delay over", "Processing startlet"}));
  // Zero or negative: no delay and no line.
  EXPECT_EQ(entryLines(run, "Now")[0], "Processing startlet");
  // 60000 ms for Heavy and then 1500 ms for Next: the two delays add up and do not overlap, and
  // the -5 of Now adds nothing.
  EXPECT_EQ(desktop.latestTime(), 61500);
}

TEST(StartOrder, ComputerPatternsAreWildcardsWithoutRegardToCase) {
  const std::tuple<OptionalList, const char*, bool> cases[] = {
      {std::nullopt, "DESK-01", true},  // absent: every computer
      {std::vector<std::string>{}, "DESK-01", false},
      {std::vector<std::string>{"laptop-*"}, "LAPTOP-7", true},
      {std::vector<std::string>{"DESK-?"}, "DESK-01", false},
      {std::vector<std::string>{"DESK-?", "desk-??"}, "DESK-01", true},
      {std::vector<std::string>{"DESK"}, "DESK-01", false},  // the whole name must match
  };
  for (const auto& [computers, name, runs] : cases) {
    Entry entry;
    entry.Computers = computers;
    EXPECT_EQ(runsOnComputer(entry, name), runs) << listText(computers) << " / " << name;
  }
}

TEST(StartOrder, BadOrdersAndAnUnreadableComputerNameStopTheRunWithStatusThree) {
  // Names in "after" must match exactly, unlike computer patterns: 'vpn' does not find 'VPN', and
  // the entry is refused although it is disabled. A cycle is shown by its members alone, following
  // the waits until the first name comes round again.
  const std::pair<const char*, std::string> cases[] = {
      {R"([{"name":"Mail","path":"C:/a.exe","after":["VPN"]}])",
       "Error checking order: entry 1 'Mail' waits for 'VPN', but no entry has that name"},
      {R"([{"name":"Mail","path":"C:/a.exe","disabled":true,"after":["vpn"]},
           {"name":"VPN","path":"C:/a.exe"}])",
       "Error checking order: entry 1 'Mail' waits for 'vpn', but no entry has that name"},
      {R"([{"name":"Mail","path":"C:/a.exe","after":["Mail"]}])",
       "Error checking order: entry 1 'Mail' waits for itself"},
      {R"([{"name":"VPN","path":"C:/a.exe"},{"name":"Mail","path":"C:/a.exe"},
           {"name":"VPN","path":"C:/a.exe"},{"name":"Mail2","path":"C:/a.exe","after":["VPN"]}])",
       "Error checking order: entry 4 'Mail2' waits for 'VPN', a name that entries 1 and 3 "
       "share"},
      {R"([{"name":"A","path":"C:/a.exe","after":["B"]},{"name":"B","path":"C:/a.exe","after":["A"]}])",
       "Error checking order: entries wait for each other in a cycle: 'A' after 'B' after 'A'"},
      // X waits for the cycle without being part of it.
      {R"([{"name":"X","path":"C:/a.exe","after":["A"]},{"name":"A","path":"C:/a.exe","after":["B"]},
           {"name":"C","path":"C:/a.exe","after":["A"]},{"name":"B","path":"C:/a.exe","after":["C"]}])",
       "Error checking order: entries wait for each other in a cycle: 'A' after 'B' after 'C' "
       "after 'A'"},
      {R"([{"name":"Laptop","path":"C:/a.exe","computers":["LAPTOP"]}])",
       "Error reading the computer name: GetComputerNameExW: Access is denied."},
  };
  for (const auto& [entries, error] : cases) {
    FakeDesktop desktop;
    // Set for every case, though only the last entry list has "computers". The others must end
    // with their own error about the order and no word of the computer name.
    desktop.computerNameFailure = "GetComputerNameExW: Access is denied.";
    configure(desktop, concat(R"({"entries":)", entries, "}"), {"C:/a.exe"});
    RunOutput run = runStartlets(desktop);
    EXPECT_EQ(run.status, kExitDriverFailed) << entries;
    // The same error goes to both outputs: it is the only line of the error output and the last
    // line of the normal one.
    EXPECT_EQ(run.errLines(), std::vector<std::string>{kError + error}) << entries;
    EXPECT_EQ(run.outLines().back(), kError + error) << entries;
    EXPECT_TRUE(desktop.launches().empty()) << entries;
  }
}

// A shared name is refused only when some entry waits for it, and nobody waits for "Same". Naming
// "One" twice is the same as naming it once.
TEST(StartOrder, SharedNamesNobodyWaitsForAndRepeatedWaitsAreFine) {
  FakeDesktop desktop;
  configure(desktop, R"({"entries":[
      {"name":"Same","path":"C:/a.exe"},{"name":"Same","path":"C:/a.exe"},
      {"name":"One","path":"C:/a.exe"},
      {"name":"W","path":"C:/a.exe","after":["One","One"]}]})",
            {"C:/a.exe"});
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, 0) << run.err;
  // The name appears once here although "after" lists it twice.
  EXPECT_EQ(entryLines(run, "W")[0], "Waiting for 'One' to be ready");
  EXPECT_EQ(desktop.launches().size(), 4u);
}

TEST(StartOrder, VariablesAreExpandedForThePathCheckAndTheStartButNotInRecords) {
  FakeDesktop desktop;
  desktop.env = {"APPS=C:/Apps", "DATA=D:/data", "SystemRoot=C:\\Windows"};
  // APPS and DATA are set and NOPE is not, so %NOPE% must reach the program as it is written.
  configure(desktop, R"({"entries":[
      {"name":"Tool","path":"%APPS%/tool.exe","flags":["--in","%DATA%/in.txt","%NOPE%"],
       "workdir":"%DATA%"},
      {"name":"Off","path":"%APPS%/tool.exe","disabled":true}]})",
            {"C:/Apps/tool.exe"});
  // Makes the expanded workdir a directory on the fake desktop; the list given to configure names
  // only the program.
  desktop.files["D:/data"] = FileKind::directory;
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, 0) << run.err;
  const auto tool = entryLines(run, "Tool");
  ASSERT_GE(tool.size(), 4u);
  // Starts at the second line, past "Processing startlet". The assertion above makes sure that
  // four lines exist.
  EXPECT_EQ(std::vector<std::string>(tool.begin() + 1, tool.begin() + 4),
            (std::vector<std::string>{
                kY +
                    "Not running, starting with command 'C:/Apps/tool.exe --in D:/data/in.txt "
                    "%NOPE%'" +
                    kR,
                "Changing workdir to: D:/data", "Workdir changed to: D:/data"}));
  ASSERT_EQ(desktop.launches().size(), 1u);
  // What the program receives is checked apart from the log line, since the log could show
  // expanded text while the start used the raw one.
  EXPECT_EQ(desktop.launches()[0].commandLine, "C:/Apps/tool.exe --in D:/data/in.txt %NOPE%");
  // The record shows the entry as it was configured, with %APPS% still in its path.
  EXPECT_TRUE(contains(run.outLines(), kY +
                                           "Startlet disabled: {Name:Off Path:%APPS%/tool.exe "
                                           "Disabled:true Procname: Procs:[] ProcsAction: "
                                           "Flags:[] Workdir: Action: ActionParams:[] "
                                           "ActionDelay:0}" +
                                           kR));

  // The path check shows the path it checked.
  FakeDesktop missing;
  missing.env = {"APPS=C:/Apps"};
  // The variable is expanded first and the ".." resolved afterwards: C:/Apps/../gone.exe becomes
  // C:/gone.exe, and that is the path the error names.
  configure(missing, R"({"entries":[{"path":"%APPS%/../gone.exe"}]})");
  RunOutput failed = runStartlets(missing);
  EXPECT_EQ(failed.status, kExitDriverFailed);
  EXPECT_EQ(failed.errLines(),
            std::vector<std::string>{
                kError + "Error checking path: stat C:/gone.exe: The system cannot find the file "
                         "specified."});
}

// ---- --check ----------------------------------------------------------------

TEST(StartOrderCheck, ShowsWhomEachEntryWaitsForItsDelayAndItsComputers) {
  // One entry for each kind of report: already running, delayed, waiting for others on a matching
  // computer, and not meant for this one.
  FakeDesktop desktop;
  desktop.processes = {processEntry(32, 4, u"vpn.exe")};
  desktop.env = {"APPS=C:/Apps", "SystemRoot=C:\\Windows"};
  configure(desktop, R"({"entries":[
      {"name":"VPN","path":"%APPS%/vpn.exe","procname":"vpn.exe"},
      {"name":"Vault","path":"%APPS%/vault.exe","startdelay":60000},
      {"name":"Mail","path":"%APPS%/mail.exe","flags":["%APPS%"],"after":["VPN","Vault"],
       "computers":["desk-*"]},
      {"name":"Laptop","path":"%APPS%/mail.exe","computers":["LAPTOP*"],"after":["Mail"]}]})",
            {"C:/Apps/vpn.exe", "C:/Apps/vault.exe", "C:/Apps/mail.exe"});
  const CheckOutput result = checkConfiguration(desktop);
  EXPECT_EQ(result.status, 0) << result.err;
  // The whole report is compared, so the order of its lines counts. VPN runs already and has no
  // lines about a start. Laptop is ruled out by its computers, so its wait for Mail is not
  // mentioned either. %APPS% shows expanded in Mail's path and in its flag.
  EXPECT_EQ(result.report,
            "Configuration startlets.json: 4 entries\n"
            "Entry 1 'VPN': already running with pids: 32\n"
            "    windows: nothing (no action)\n"
            "Entry 2 'Vault': not running, would start 'C:/Apps/vault.exe'\n"
            "    start delay: 60.00 seconds\n"
            "    program: C:/Apps/vault.exe\n"
            "    command line: C:/Apps/vault.exe\n"
            "    working directory: (the current one)\n"
            "    then: wait 0.00 seconds\n"
            "    windows: nothing (no action)\n"
            "Entry 3 'Mail': not running, would start 'C:/Apps/mail.exe C:/Apps'\n"
            "    for computers [desk-*]: this one, 'Desk-01', matches\n"
            "    first waits for 'VPN' and 'Vault'\n"
            "    program: C:/Apps/mail.exe\n"
            "    command line: C:/Apps/mail.exe C:/Apps\n"
            "    working directory: (the current one)\n"
            "    then: wait 0.00 seconds\n"
            "    windows: nothing (no action)\n"
            "Entry 4 'Laptop': not for this computer ('Desk-01' matches none of [LAPTOP*])\n"
            "The configuration is valid and every path exists. Nothing was started.\n");
}

// --check applies the same test of the order as a run, with the same status and the same wording.
TEST(StartOrderCheck, RefusesACycleWithTheRunsError) {
  FakeDesktop desktop;
  configure(desktop, R"({"entries":[{"name":"A","path":"C:/a.exe","after":["B"]},
      {"name":"B","path":"C:/a.exe","after":["A"]}]})",
            {"C:/a.exe"});
  const CheckOutput result = checkConfiguration(desktop);
  EXPECT_EQ(result.status, kExitDriverFailed);
  // The order is refused before anything is reported, so not even the heading with the number of
  // entries is written.
  EXPECT_EQ(result.report, "");
  EXPECT_EQ(
      messages(result.err),
      std::vector<std::string>{kError + "Error checking order: entries wait for each other in a "
                                        "cycle: 'A' after 'B' after 'A'"});
}

}  // namespace
}  // namespace startlets::testing
