// What an entry waits for before it adopts or starts: the conditions as
// written and their faults, the wait in the entry's turn (a path, a program
// and a host that come up, the time-out), and what --check shows.
#include "startlets/run/wait_conditions.hpp"

#include <gtest/gtest.h>

#include "run_harness.hpp"

namespace startlets::testing {
namespace {

// Each test fills an in-memory FakeDesktop through configure, which takes the configuration text
// and the paths that exist, then calls runStartlets or checkConfiguration and compares what was
// printed and which desktop calls were made. Changes during a wait are scripted beforehand,
// through hostsUpAt or the onSleep hook, so they must be set before the run begins. The clock
// moves only when the runner sleeps, so waits take no real time and the seconds in the expected
// lines are exact.
const std::string kG = "\x1b[1;92m", kY = "\x1b[1;93m", kR = "\x1b[0m";

TEST(WaitConditions, ConditionsAreReadAsWritten) {
  const struct {
    const char* text;
    WaitKind kind;
    const char* target;
    // Stays 0 for paths and programs; a host's port is at least 1, so 0 cannot be mistaken for
    // one.
    std::uint16_t port;
  } cases[] = {
      {"path:\\\\server\\share\\folder", WaitKind::path, "\\\\server\\share\\folder", 0},
      {"PATH:D:\\", WaitKind::path, "D:\\", 0},
      {"host:mail.example.com:993", WaitKind::host, "mail.example.com", 993},
      {"Host:10.0.0.1:1", WaitKind::host, "10.0.0.1", 1},
      {"host:[::1]:65535", WaitKind::host, "::1", 65535},
      {"process:vpn*.EXE", WaitKind::process, "vpn*.EXE", 0},
  };
  for (const auto& c : cases) {
    const auto condition = parseWaitCondition(c.text);
    // Ends the test at a condition that does not parse, so value() below is not asked of a failed
    // result.
    ASSERT_TRUE(condition.ok()) << c.text << ": " << condition.error().message;
    EXPECT_EQ(condition.value().kind, c.kind) << c.text;
    // The condition is kept as written beside its parsed parts, because the wait and check lines
    // show this text, with %NAME% unexpanded.
    EXPECT_EQ(condition.value().text, c.text);
    EXPECT_EQ(condition.value().target, c.target) << c.text;
    EXPECT_EQ(condition.value().port, c.port) << c.text;
  }
}

// A malformed condition or time-out stops the run at start-up, naming the
// entry, the key and the condition.
TEST(WaitConditions, FaultsStopTheRunAndNameEntryKeyAndCondition) {
  const std::string useForm = "write host:<name>:<port>, e.g. host:mail.example.com:993";
  // Expected both for an address without brackets and for one whose bracket is never closed: in
  // either, the colons leave unclear where the port begins.
  const std::string brackets =
      ": an IPv6 address goes in brackets before the port, e.g. host:[::1]:8080";
  const std::pair<std::string, std::string> cases[] = {
      {R"("waitfor":[])", "waitfor: lists no condition: give at least one, or leave it out"},
      {R"("waitfor":["disk:D:\\"])",
       "waitfor: 'disk:D:\\' is not path:, host: or process: followed by what to wait for"},
      {R"("waitfor":["D:\\share"])",
       "waitfor: 'D:\\share' is not path:, host: or process: followed by what to wait for"},
      {R"("waitfor":["path:D:\\","path:"])", "waitfor: 'path:' names no path"},
      {R"("waitfor":["process:"])", "waitfor: 'process:' names no program"},
      {R"("waitfor":["host:mail.example.com"])",
       "waitfor: 'host:mail.example.com' has no port: " + useForm},
      {R"("waitfor":["host:[::1]"])", "waitfor: 'host:[::1]' has no port: " + useForm},
      {R"("waitfor":["host::993"])", "waitfor: 'host::993' names no host: " + useForm},
      {R"("waitfor":["host:[]:993"])", "waitfor: 'host:[]:993' names no host: " + useForm},
      {R"("waitfor":["host:::1:8080"])", "waitfor: 'host:::1:8080'" + brackets},
      {R"("waitfor":["host:[::1:8080"])", "waitfor: 'host:[::1:8080'" + brackets},
      {R"("waitfor":["host:x:0"])",
       "waitfor: 'host:x:0': the port '0' is not a number from 1 to "
       "65535"},
      {R"("waitfor":["host:x:65536"])",
       "waitfor: 'host:x:65536': the port '65536' is not a number from 1 to 65535"},
      {R"("waitfor":["host:x:+80"])",
       "waitfor: 'host:x:+80': the port '+80' is not a number from 1 to 65535"},
      {R"("waitfor":["host:x:"])",
       "waitfor: 'host:x:': the port '' is not a number from 1 to "
       "65535"},
      {R"("waitfortimeout":-1)",
       "waitfortimeout: -1 is not a number of milliseconds from 0 to 86400000 (one day)"},
      {R"("waitfortimeout":86400001)",
       "waitfortimeout: 86400001 is not a number of milliseconds from 0 to 86400000 (one day)"},
  };
  for (const auto& [keys, error] : cases) {
    FakeDesktop desktop;
    // The faulty entry is disabled and comes second, after a good one. This shows that disabled
    // entries are checked too, and that the number in the message counts from 1.
    configure(desktop,
              R"({"entries":[{"name":"Fine","path":"C:/e.exe"},
{"name":"E","path":"C:/e.exe","disabled":true,)" +
                  keys + "}]}",
              {"C:/e.exe"});
    const RunOutput run = runStartlets(desktop);
    EXPECT_EQ(run.status, kExitDriverFailed) << keys;
    EXPECT_EQ(run.errLines(),
              std::vector<std::string>{kError + "Error checking entry 2 'E': " + error})
        << keys;
    // Not even the good first entry may start, so the whole configuration has to be checked before
    // anything is launched.
    EXPECT_TRUE(desktop.launches().empty()) << keys;
  }
}

// The conditions are checked every second, in the entry's turn; each has
// its line as it comes up, one that held at once has none, and a program
// started meanwhile is adopted rather than started again.
TEST(WaitConditions, AnEntryWaitsForAPathAProgramAndAHostThatComeUp) {
  FakeDesktop desktop;
  desktop.env = {"DATA=\\\\nas\\data"};
  // Falls between two checks: the one at 4 seconds still fails and the one at 5 succeeds, so the
  // line must say 5.00 seconds, the time it was noticed.
  desktop.hostsUpAt["mail.example.com:993"] = 4500;
  configure(desktop, R"({"entries":[{"name":"Mail","path":"C:/m/mail.exe","procname":"mail.exe",
      "waitfor":["path:%DATA%\\in","process:VPN*.exe","host:mail.example.com:993","path:C:\\here"],
      "waitfortimeout":10000}]})",
            {"C:/m/mail.exe", "C:\\here"});
  // The hook runs at every sleep, so without this flag the two processes would be added again each
  // time. Setting the directory needs no such guard, as repeating it changes nothing.
  bool started = false;
  desktop.onSleep = [&](std::int64_t now) {
    if (now >= 2000) desktop.files["\\\\nas\\data\\in"] = FileKind::directory;
    if (now >= 3000 && !started) {
      // The VPN client starts the mail program itself.
      desktop.processes.push_back(processEntry(900, 4, u"VpnClient.exe"));
      desktop.processes.push_back(processEntry(901, 900, u"mail.exe"));
      started = true;
    }
  };
  const RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, 0) << run.out;
  const auto lines = entryLines(run, "Mail");
  // The comparison below takes the first six lines, and with fewer the iterator would run past the
  // end.
  ASSERT_GE(lines.size(), 6u) << run.out;
  // path:C:\here holds at the first check, so it is absent even from the opening line. Process 901
  // appears only at 3 seconds, so adopting it requires a process list taken after that, not the
  // one from the start of the run.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
            (std::vector<std::string>{
                "Waiting for path:%DATA%\\in, process:VPN*.exe, host:mail.example.com:993 (up to "
                "10.00 seconds)",
                kG + "path:%DATA%\\in exists after 2.00 seconds" + kR,
                kG + "process:VPN*.exe is running after 3.00 seconds" + kR,
                kG + "host:mail.example.com:993 is up after 5.00 seconds" + kR,
                "Processing startlet",
                kG + "Already running" + kR + " with pids: 901",
            }));
  EXPECT_TRUE(desktop.launches().empty());
  const auto calls = desktop.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "connect mail.example.com:993"), 6)
      << "checked at 0, 1, 2, 3, 4 and 5 seconds, and no more once up";
}

// On time-out the entry neither adopts nor starts, writes an error line
// naming what is still unmet, and the entries after it go on as after a
// failed start.
TEST(WaitConditions, ATimeOutGivesUpAndTheEntriesAfterItGoOn) {
  FakeDesktop desktop;
  // The program is already running and would be adopted at once, so its being left alone shows
  // that the time-out prevents adoption as well as starting.
  desktop.processes = {processEntry(700, 4, u"db.exe")};
  configure(desktop, R"({"entries":[
      {"name":"Db","path":"C:/d/db.exe","procname":"db.exe","action":"hide",
       "waitfor":["path:C:\\here","host:db.local:5432","process:vpn.exe"],"waitfortimeout":3000},
      {"name":"Report","path":"C:/r/report.exe","after":["Db"]}]})",
            {"C:/d/db.exe", "C:/r/report.exe", "C:\\here"});
  const RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, kExitRunnerErrors) << run.out;
  // This is the entry's whole ordinary output: no "Processing startlet" line follows, since the
  // entry's turn ends with the wait.
  EXPECT_EQ(entryLines(run, "Db"),
            std::vector<std::string>{
                "Waiting for host:db.local:5432, process:vpn.exe (up to 3.00 seconds)"});
  // An unmet host carries the reason of its last failed connection in brackets; an unmet program
  // has none to give.
  const std::string gaveUp =
      kError + "Gave up waiting after 3.00 seconds; still unmet: host:db.local:5432 (" +
      FakeDesktop::kRefused + "), process:vpn.exe; not starting or adopting";
  EXPECT_EQ(run.errLines(), std::vector<std::string>{gaveUp});
  EXPECT_TRUE(contains(run.logLines(), gaveUp));
  EXPECT_TRUE(contains(entryLines(run, "Report"),
                       kY + "'Db' failed to start; going on after 3.00 seconds" + kR))
      << run.out;
  // Guards the index below; the one launch must be Report, which runs although the entry it comes
  // after failed.
  ASSERT_EQ(desktop.launches().size(), 1u);
  EXPECT_EQ(desktop.launches()[0].program, "C:/r/report.exe");
  // The abandoned entry counts as failed to start, not as already running, even though db.exe was
  // there throughout.
  EXPECT_EQ(run.outLines().back(),
            "Finished in 3.00 seconds: 2 entries, 1 started, 0 already running, 0 disabled, 1 "
            "failed to start; 1 error");
}

// --check lists each condition with whether it holds now; a path's %NAME%
// is expanded as the entry's path is, and not with "expand": false.
TEST(WaitConditions, CheckShowsEachConditionAndWhetherItHoldsNow) {
  FakeDesktop desktop;
  desktop.env = {"DATA=D:\\data"};
  // Up from time 0, so the single check made here finds it.
  desktop.hostsUpAt["db.local:5432"] = 0;
  // Db sets no waitfortimeout and so shows the default of 60 seconds. Raw sets 0, the lowest value
  // allowed, and its path stays the literal text %DATA%, which does not exist, while Db's becomes
  // D:\data, which does.
  configure(desktop, R"({"entries":[
      {"name":"Db","path":"C:/d/db.exe",
       "waitfor":["path:%DATA%","host:db.local:5432","host:[::1]:8080","process:vpn.exe"]},
      {"name":"Raw","path":"C:/d/db.exe","expand":false,"waitfor":["path:%DATA%"],
       "waitfortimeout":0}]})",
            {"C:/d/db.exe", "D:\\data"});
  const CheckOutput check = checkConfiguration(desktop);
  // Conditions that do not hold yet are no fault of the configuration, so the status stays 0.
  EXPECT_EQ(check.status, 0) << check.report;
  const std::string db =
      "    waits up to 60.00 seconds, before it adopts or starts, for:\n"
      "        path:%DATA%: holds now\n"
      "        host:db.local:5432: holds now\n"
      "        host:[::1]:8080: does not hold now (" +
      std::string(FakeDesktop::kRefused) +
      ")\n"
      "        process:vpn.exe: does not hold now\n";
  // Searching for the whole block at once also checks the order of the conditions and that nothing
  // stands between them.
  EXPECT_NE(check.report.find(db), std::string::npos) << check.report;
  const std::string raw =
      "    waits up to 0.00 seconds, before it adopts or starts, for:\n"
      "        path:%DATA%: does not hold now\n";
  EXPECT_NE(check.report.find(raw), std::string::npos) << check.report;
  // The connection is made to the bare address; the brackets belong only to the written form.
  EXPECT_TRUE(contains(desktop.calls(), "connect ::1:8080"));
}

}  // namespace
}  // namespace startlets::testing
