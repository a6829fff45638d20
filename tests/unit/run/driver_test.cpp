// The driver against the in-memory desktop: the progress lines, the summary,
// every failure of the configuration, parallel runners and their shared
// channels.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "run_harness.hpp"

namespace startlets::testing {
namespace {

// Runs the whole program over a fake desktop and compares exit status, standard output, standard
// error and log with the text expected. A test lays out the desktop first, with configure() for
// the JSON and the files that exist, and then calls runStartlets(). Where it needs the prepared
// run itself or a log that fails, it builds the channels and services by hand and calls
// prepareRun() or runDriver(). Durations come from the desktop's own clock, so the summary line
// can be compared word for word.
TEST(DriverTest, EmptyConfigurationPrintsTheFourProgressLinesAndTheSummary) {
  FakeDesktop desktop;
  configure(desktop, "{\"entries\":[]}\n");
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> expected{
      "Parsing startlets: {\"entries\":[]}", "Validating paths of startlets",
      "Building process map", "Processing startlets",
      "Finished in 0.00 seconds: 0 entries, 0 started, 0 already running, 0 disabled, 0 failed "
      "to start; 0 errors"};
  EXPECT_EQ(run.outLines(), expected);
  EXPECT_EQ(run.logLines(), expected);
  EXPECT_EQ(run.err, "");
}

TEST(DriverTest, EveryDriverFailureWritesOneErrorLineAndExitsThree) {
  // One way for the driver to give up before it starts anything. setUp gets a desktop of its own,
  // so a case cannot lean on what another one left; the first case does nothing and so has no
  // configuration at all.
  struct Case {
    const char* name;
    std::function<void(FakeDesktop&)> setUp;
    // The message without the error prefix, which the checks add. Columns count from 1: in the
    // "type" case the quote that opens "500" is the 28th character, and in "{x" the x is the 2nd.
    std::string error;
  } cases[] = {
      {"missing file", [](FakeDesktop&) {},
       "Error reading startlets file: open startlets.json: The system cannot find the file "
       "specified."},
      {"empty STARTLETS_PATH",
       [](FakeDesktop& d) {
         configure(d, "{}");
         // Set but empty, the variable still decides the path: the error names an empty one, with
         // no return to startlets.json.
         d.env = {"STARTLETS_PATH="};
       },
       "Error reading startlets file: open : The system cannot find the file specified."},
      {"syntax", [](FakeDesktop& d) { configure(d, "{x"); },
       "Error parsing startlets file: invalid character 'x' looking for beginning of object key "
       "string at line 1, column 2"},
      {"type", [](FakeDesktop& d) { configure(d, R"({"entries":[{"actiondelay":"500"}]})"); },
       "Error parsing startlets file: cannot decode string into field entries.actiondelay of type "
       "int64 at line 1, column 28"},
      {"path",
       [](FakeDesktop& d) {
         // Shows two rules at once: the path is reduced to C:/app.exe before the look, and a
         // disabled entry is checked like the others.
         configure(d, R"({"entries":[{"path":"C:/Tools/../app.exe","disabled":true}]})");
       },
       "Error checking path: stat C:/app.exe: The system cannot find the file specified."},
      {"a missing document",
       [](FakeDesktop& d) {
         // The web address comes first and passes without a look at the disk, so the error is
         // about the second entry.
         configure(d, R"({"entries":[{"path":"https://example.org"},{"path":"C:/d/gone.txt"}]})");
       },
       "Error checking path: stat C:/d/gone.txt: The system cannot find the file specified."},
      {"a bare name that only PATH holds: the check looks in the current directory",
       [](FakeDesktop& d) {
         configure(d, R"({"entries":[{"path":"tool.exe"}]})", {"C:\\bin\\tool.exe"});
         d.env = {"PATH=C:\\bin"};
       },
       "Error checking path: stat tool.exe: The system cannot find the file specified."},
      {"NUL in a path, which would name another file",
       [](FakeDesktop& d) {
         // C:/app.exe exists, so a check that stopped reading at the NUL would find it and let the
         // entry through. The error shows the character as an escape.
         configure(d, R"({"entries":[{"path":"C:/app.exe\u0000 --x"}]})", {"C:/app.exe"});
       },
       "Error checking path: stat C:/app.exe\\u0000 --x: the path contains a NUL character"},
      {"negative settle", [](FakeDesktop& d) { configure(d, R"({"settle":-1})"); },
       "Error checking settle: -1 is not a number of milliseconds from 0 to 600000"},
      {"settle above the most", [](FakeDesktop& d) { configure(d, R"({"settle":600001})"); },
       "Error checking settle: 600001 is not a number of milliseconds from 0 to 600000"},
      {"notify that names no choice", [](FakeDesktop& d) { configure(d, R"({"notify":"loud"})"); },
       "Error checking notify: \"loud\" is not one of \"errors\", \"always\" and \"never\""},
      {"malformed hot key, with its control characters shown",
       [](FakeDesktop& d) { configure(d, "{\"hotkey\":\"Ctrl+\\u001b\"}"); },
       "Error checking hotkey: 'Ctrl+\\u001b' has '\\u001b', which is no key (one or more of "
       "Ctrl, Alt, Shift and Win, then a key A-Z, 0-9 or F1-F24, joined by '+', as in "
       "\"Ctrl+Alt+L\")"},
      {"snapshot",
       [](FakeDesktop& d) {
         // A configuration of null is accepted and has no entries to check, so the run gets as far
         // as the process map, where the snapshot fails.
         configure(d, "null");
         d.snapshotFails = true;
       },
       "Error building process map: CreateToolhelp32Snapshot: Access is denied."},
  };
  for (const Case& c : cases) {
    FakeDesktop desktop;
    c.setUp(desktop);
    RunOutput run = runStartlets(desktop);
    EXPECT_EQ(run.status, kExitDriverFailed) << c.name;
    // Standard error must hold this one line and nothing else. Output and log have progress lines
    // before it, so there the last line is compared.
    EXPECT_EQ(run.errLines(), std::vector<std::string>{kError + c.error}) << c.name;
    EXPECT_EQ(run.outLines().back(), kError + c.error) << c.name;
    EXPECT_EQ(run.logLines().back(), kError + c.error) << c.name;
    // An error in one entry keeps all of them from starting, since the checks come before the
    // first launch.
    EXPECT_TRUE(desktop.launches().empty()) << c.name;
  }
}

TEST(DriverTest, SettleAndHotKeyReachThePreparedRunAsChecked) {
  // 0 and 600000 are the ends of the accepted range, next to the refused -1 and 600001 of the test
  // before. A hot key of null counts as none, and "win+f12" comes out in its normal spelling.
  const struct {
    const char* json;
    std::int64_t settleMs;
    std::optional<std::string> hotKey;
  } cases[] = {
      {"{}", kDefaultSettleMs, std::nullopt},
      {R"({"settle":0,"hotkey":"win+f12"})", 0, "Win+F12"},
      {R"({"settle":600000,"hotkey":null})", 600000, std::nullopt},
  };
  for (const auto& c : cases) {
    FakeDesktop desktop;
    configure(desktop, c.json);
    FixedClock clock;
    MemorySink out;
    LogChannel general(clock, "", "", {&out});
    LogChannel error(clock, "", "", {&out});
    RunnerServices services{desktop, clock, Logs{general, error}, {&out}};
    const std::optional<PreparedRun> prepared = prepareRun(services, "startlets.json", false);
    // Both channels write to out, so a refused configuration shows its error text in the failure
    // message. The test ends here because the lines below read through the optional.
    ASSERT_TRUE(prepared) << out.text();
    EXPECT_EQ(prepared->settleMs, c.settleMs) << c.json;
    // Compares optionals, so a missing hot key matches an expected nullopt and no text is read
    // from it.
    EXPECT_EQ(prepared->hotKey ? std::optional(prepared->hotKey->text) : std::nullopt, c.hotKey)
        << c.json;
  }
}

TEST(DriverTest, SummaryCountsWhatTheRunnersDidAndEveryErrorLine) {
  FakeDesktop desktop;
  desktop.processes = {processEntry(4312, 4, u"editor.exe")};
  desktop.windows = {{1001, 4312, true, {}}};
  // Adopted and BadClick find process 4312 by procname and make the 2 already running. Started
  // names the same program but has no procname, so it is launched and its 1500 ms delay gives the
  // 1.50 seconds. Off is the disabled one. NoPath fails to start, which is one error line, and the
  // "x" of BadClick is the other.
  configure(desktop, R"({"entries":[
      {"name":"Adopted","path":"C:/e/editor.exe","procname":"editor.exe"},
      {"name":"Started","path":"C:/e/editor.exe","actiondelay":1500},
      {"name":"Off","path":"C:/e/editor.exe","disabled":true},
      {"name":"NoPath"},
      {"name":"BadClick","path":"C:/e/editor.exe","procname":"editor.exe","action":"click",
       "actionparams":["x","1"]}]})",
            {"C:/e/editor.exe"});
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, kExitRunnerErrors);
  // The clock of the run is the fake desktop's, moved only by the delay.
  const std::string summary =
      "Finished in 1.50 seconds: 5 entries, 1 started, 2 already running, 1 disabled, 1 failed "
      "to start; 2 errors";
  EXPECT_EQ(run.outLines().back(), summary);
  EXPECT_EQ(run.logLines().back(), summary);
  EXPECT_EQ(run.errLines().size(), 2u);
}

// The runners wait at the same time: the run takes as long as the longest
// of their waits, not the sum of them.
TEST(DriverTest, RunnersThatWaitInParallelFinishWithTheLongestWait) {
  FakeDesktop desktop;
  // B waits before its start, A and C after theirs. One after another the three would take 3.00
  // seconds.
  configure(desktop, R"({"entries":[
      {"name":"A","path":"C:/a.exe","actiondelay":1000},
      {"name":"B","path":"C:/b.exe","startdelay":1000},
      {"name":"C","path":"C:/c.exe","actiondelay":1000}]})",
            {"C:/a.exe", "C:/b.exe", "C:/c.exe"});
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.outLines().back(),
            "Finished in 1.00 seconds: 3 entries, 3 started, 0 already running, 0 disabled, 0 "
            "failed to start; 0 errors");
}

// A process list can be empty (a system that hides the others' processes):
// every look into it, by name, by ID and for children, finds nothing.
TEST(DriverTest, AnEmptyProcessListIsLookedIntoLikeAnyOther) {
  FakeDesktop desktop;
  configure(desktop, R"({"entries":[
      {"name":"A","path":"C:/e/editor.exe","procname":"editor.exe","action":"hide",
       "procs":["tray.exe"],"children":true,"watch":300}]})",
            {"C:/e/editor.exe"});
  desktop.startFailure = "Access is denied.";  // so the list stays empty
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.errLines(), std::vector<std::string>{kError + "Error starting process: "
                                                              "CreateProcess C:/e/editor.exe: "
                                                              "Access is denied."});
  // A failed start does not end the entry's run: it still looks for further processes and goes
  // through its watch, and neither adds an error line.
  EXPECT_TRUE(contains(entryLines(run, "A"), "Found 0 additional procs"));
  EXPECT_TRUE(contains(entryLines(run, "A"), "Watch ended"));
}

// A log file that refuses lines (a full disk) is said once on standard
// error, and the run's last line counts what it misses.
TEST(DriverTest, AFailedLogWriteIsReportedOnceAndCountedInTheSummary) {
  FakeDesktop desktop;
  desktop.processes = {processEntry(4312, 4, u"editor.exe")};
  configure(desktop, R"({"entries":[
      {"name":"A","path":"C:/e/editor.exe","procname":"editor.exe","action":"hide"}]})",
            {"C:/e/editor.exe"});
  FixedClock clock;
  MemorySink out, err, file;
  WatchedSink log(file, "main.log", err);
  // Wraps the file to notice refused lines and reports them straight to err, not through the error
  // channel. The services get it as well, so that the summary can name the lines missing.
  LogChannel general(clock, "", "", {&out, &log});
  LogChannel error(clock, std::string(kErrorPrefix), "", {&log, &err, &out});
  RunnerServices services{desktop, clock, Logs{general, error}, {&out}, &log};
  // Written while the file still accepts lines; the last check expects it to be the file's whole
  // content.
  general.print("first line");
  file.refuse = true;  // from the driver's first line on
  const int status = runDriver(services, configurationPath(desktop));
  // Missing log lines are enough for this exit status, although the summary counts 0 errors.
  EXPECT_EQ(status, kExitRunnerErrors);
  EXPECT_EQ(err.text(),
            "Error writing main.log: a line could not be written, so main.log misses it; the "
            "run's last line counts the lines it misses\n");
  const std::vector<std::string> lines = messages(out.text());
  EXPECT_EQ(lines.back(),
            "Finished in 0.00 seconds: 1 entry, 0 started, 1 already running, 0 disabled, 0 "
            "failed to start; 0 errors; 5 lines missing from main.log");
  EXPECT_EQ(messages(file.text()), std::vector<std::string>{"first line"});
}

TEST(DriverTest, FileEndingWithLineEndGetsNoSecondOne) {
  FakeDesktop desktop;
  configure(desktop, "{\n}\n");
  RunOutput run = runStartlets(desktop);
  // The file's own line end closes the echoed text. The second search would find the empty line
  // that an added one leaves.
  EXPECT_NE(run.out.find("Parsing startlets: {\n}\n"), std::string::npos);
  EXPECT_EQ(run.out.find("Parsing startlets: {\n}\n\n"), std::string::npos);
}

TEST(ManyRunnersTest, HundredsShareSnapshotCounterAndChannelsWithoutMixedLines) {
  FakeDesktop desktop;
  desktop.processes = {processEntry(10, 4, u"app.exe"), processEntry(11, 4, u"app.exe")};
  desktop.windows = {{1, 10, true, {}}, {2, 11, false, {}}};
  std::string json = R"({"entries":[)";
  constexpr int kRunners = 300;
  // Every third runner, 100 of the 300, looks for none.exe, finds nothing and launches the
  // program. The other 200 adopt a running app.exe, so launches and adoptions go on side by side.
  for (int i = 0; i < kRunners; ++i) {
    if (i > 0) json += ",";
    json +=
        concat(R"({"name":"R)", i, R"(","path":"C:/app.exe","procname":")",
               i % 3 == 0 ? "none.exe" : "app.exe", R"(","action":"hide","procs":["app.exe"]})");
  }
  json += "]}";
  configure(desktop, json, {"C:/app.exe"});
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, 0);
  // Every physical line starts with a header and carries at most one entry
  // prefix: no line was split or joined by another.
  auto hasHeader = [](const std::string& line) { return parseLogLine(line).has_value(); };
  std::istringstream in(run.out);
  int postLines = 0;
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    EXPECT_TRUE(hasHeader(line)) << line;
    std::size_t prefixes = 0;
    // Counts how often an entry prefix begins, going on one character past the last find. Two in
    // one line would mean that two runners' lines had run together.
    for (auto at = line.find("\x1b[1;4;38;5;"); at != std::string::npos;
         at = line.find("\x1b[1;4;38;5;", at + 1)) {
      ++prefixes;
    }
    EXPECT_LE(prefixes, 1u) << line;
    // The m ends the escape sequence that closes the prefix, so this matches the message right
    // after an entry's name. Each runner has to write it once.
    if (line.find("m: Post startlet") != std::string::npos) ++postLines;
  }
  EXPECT_EQ(postLines, kRunners);
  EXPECT_GT(lines, kRunners * 5);
  // Of i = 0 to 299, those divisible by 3 are 100, which is 300 / 3, so a lost or doubled launch
  // shows here.
  EXPECT_EQ(desktop.launches().size(), static_cast<std::size_t>(kRunners / 3));
}

}  // namespace
}  // namespace startlets::testing
