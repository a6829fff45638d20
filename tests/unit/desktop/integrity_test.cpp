// Processes that run with higher rights than startlets: the system ignores
// or refuses startlets' requests to their windows, so the runner leaves
// those windows alone and says so once per process; --check names them.
// The in-memory desktop gives each process the level a test sets.
#include <gtest/gtest.h>

#include "run_harness.hpp"
#include "startlets/desktop/integrity.hpp"

namespace startlets::testing {
namespace {

constexpr std::uint32_t kLow = 0x1000;
constexpr std::uint32_t kSystem = 0x4000;

// The end of the error line, the same whether the level was higher or could not be read.
const std::string kLeftAlone =
    ", so its windows cannot be minimised, closed or clicked and are left alone; start "
    "startlets with the same rights to act on them";

// Counts whole-string matches, so a call with other arguments is not counted.
int count(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

// Two adopted editor.exe processes, 4312 and 5120, with one window each.
class IntegrityTest : public ::testing::Test {
 protected:
  FakeDesktop desktop;
  void SetUp() override {
    desktop.processes = {processEntry(4, 0, u"System"), processEntry(4312, 4, u"editor.exe"),
                         processEntry(5120, 4, u"editor.exe")};
    // Window 1001 belongs to process 4312 and window 2001 to 5120. The tests raise the level of
    // 4312 only, which leaves 5120 as the control.
    desktop.windows = {{1001, 4312, true, {100, 50, 900, 650}},
                       {2001, 5120, true, {10, 20, 300, 400}}};
  }
  // The text in more is pasted in after the action's closing quote, so it must be empty or start
  // with a comma to keep the JSON valid.
  RunOutput runAction(const std::string& action, const std::string& more = "") {
    configure(desktop,
              concat(R"({"entries":[{"name":"E","path":"C:/e.exe","procname":"editor.exe",)",
                     R"("action":")", action, "\"", more, "}]}"),
              {"C:/e.exe"});
    return runStartlets(desktop);
  }
};

// The two levels are compared strictly: High against Medium is left alone, while High against High
// and Low against Medium are acted on. A level that cannot be read counts as higher.
TEST_F(IntegrityTest, AProcessWithHigherRightsIsLeftAloneWithOneErrorLine) {
  const struct Case {
    const char* name;
    std::uint32_t own, other;
    bool denied;
    std::string reason;  // empty: acted on
  } cases[] = {
      {"administrator", kIntegrityMedium, kIntegrityHigh, false,
       "runs with higher rights than startlets (integrity level High, startlets Medium)"},
      {"system service", kIntegrityHigh, kSystem, false,
       "runs with higher rights than startlets (integrity level System, startlets High)"},
      {"level not readable", kIntegrityMedium, kIntegrityMedium, true,
       "does not let startlets read its rights (Access is denied.): it runs with higher rights "
       "than startlets"},
      {"same level", kIntegrityHigh, kIntegrityHigh, false, ""},
      {"lower level", kIntegrityMedium, kLow, false, ""},
  };
  for (const Case& c : cases) {
    // A new desktop for each case, because the calls it records and the levels set on it would
    // otherwise carry over into the next one.
    FakeDesktop fresh;
    fresh.processes = desktop.processes;
    fresh.windows = desktop.windows;
    fresh.ownIntegrityLevelValue = c.own;
    fresh.integrityLevels[4312] = c.other;
    // This case sets both levels to Medium, so only the refusal to give the level can make the
    // runner leave the process alone.
    if (c.denied) fresh.integrityDenied.insert(4312);
    configure(fresh,
              R"({"entries":[{"name":"E","path":"C:/e.exe","procname":"editor.exe",
                  "action":"hide"}]})",
              {"C:/e.exe"});
    const RunOutput run = runStartlets(fresh);
    const auto calls = fresh.calls();
    EXPECT_EQ(count(calls, "ShowWindow 2001 6"), 1) << c.name;  // the other process: as always
    if (c.reason.empty()) {
      EXPECT_EQ(run.status, 0) << c.name << run.err;
      EXPECT_EQ(count(calls, "ShowWindow 1001 6"), 1) << c.name;
      continue;
    }
    // The run reports an error even though the other process with the same name was handled.
    EXPECT_EQ(run.status, kExitRunnerErrors) << c.name;
    // Comparing the whole list also proves that there is no second error line.
    EXPECT_EQ(run.errLines(), std::vector<std::string>{concat(kError, "Process 4312 (editor.exe) ",
                                                              c.reason, kLeftAlone)})
        << c.name;
    EXPECT_EQ(count(calls, "ShowWindow 1001 6"), 0) << c.name;
    // Its windows are not even listed.
    EXPECT_FALSE(contains(entryLines(run, "E"), "Windows for process 4312: [1001]")) << c.name;
    // The line that announces the action still appears, as the level stops only what would follow
    // for this process.
    EXPECT_TRUE(contains(entryLines(run, "E"), kG + "Hiding windows for process: 4312" + kR));
  }
}

TEST_F(IntegrityTest, EveryActionLeavesTheWindowsAloneAndTheWatchSaysItOnce) {
  desktop.integrityLevels[4312] = kIntegrityHigh;
  // A second window for the same process, so that the watch also has one to pass over without
  // another error line.
  desktop.windows.push_back({1002, 4312, true, {0, 0, 10, 10}, "Later", "", 400});
  // The action hide is covered by the test above. All three share one entry text, so close is
  // given actionparams too.
  for (const char* action : {"close", "click", "postclick"}) {
    FakeDesktop fresh;
    fresh.processes = desktop.processes;
    fresh.windows = desktop.windows;
    fresh.integrityLevels = desktop.integrityLevels;
    configure(fresh,
              concat(R"({"entries":[{"name":"E","path":"C:/e.exe","procname":"editor.exe",)",
                     R"("action":")", action, R"(","actionparams":["20","20"],"watch":1000}]})"),
              {"C:/e.exe"});
    const RunOutput run = runStartlets(fresh);
    EXPECT_EQ(run.errLines().size(), 1u) << action << run.err;
    // The actions make different calls, so the window number is searched for in every call instead
    // of one exact call being counted. The leading space makes it match only at the start of an
    // argument.
    for (const std::string& call : fresh.calls()) {
      EXPECT_EQ(call.find(" 1001"), std::string::npos) << action << ": " << call;
      EXPECT_EQ(call.find(" 1002"), std::string::npos) << action << ": " << call;
    }
    for (const std::string& line : entryLines(run, "E")) {
      EXPECT_EQ(line.find("new window 1002"), std::string::npos) << action << ": " << line;
    }
  }
}

// Process 4312 is at level High here as well, yet the run must end with status 0.
TEST_F(IntegrityTest, NoActionAsksForNoLevel) {
  desktop.integrityLevels[4312] = kIntegrityHigh;
  const RunOutput run = runAction("minimise");
  EXPECT_EQ(run.status, 0) << run.err;
}

// Only exact values have a name: 0x2010 lies between Medium and Medium Plus, and is shown as a
// number, not rounded down to Medium.
TEST(IntegrityLevelName, NamesTheSystemsLevelsAndShowsOthersInHexadecimal) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0x0000, "Untrusted"}, {0x1000, "Low"},    {0x2000, "Medium"},    {0x2100, "Medium Plus"},
      {0x3000, "High"},      {0x4000, "System"}, {0x5000, "Protected"}, {0x2010, "0x2010"},
  };
  // On failure the level is printed in decimal, so 0x2010 appears as 8208.
  for (const auto& [level, name] : cases) EXPECT_EQ(integrityLevelName(level), name) << level;
}

}  // namespace
}  // namespace startlets::testing
