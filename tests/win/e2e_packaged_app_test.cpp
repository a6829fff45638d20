// Packaged apps on a system that has none: Wine has neither the activation
// manager nor app IDs of processes, so an "app" entry fails with the reason,
// and the rest of the run goes on. Starting and adopting apps is tested
// through the in-memory desktop.
#include "e2e_harness.hpp"

namespace startlets::e2e {
namespace {

constexpr const char* kNotes = "Contoso.Notes_8wekyb3d8bbwe!App";

TEST(PackagedAppE2e, AnAppEntryFailsWithTheReasonWhereTheSystemHasNoAppsAndTheRunGoesOn) {
  Scratch dir;
  const std::string probe = forwardSlashes(dir.copyOf(consoleProbeExe(), "beside_app.exe"));
  const std::string record = dir / "probe.txt";
  writeWhole(dir / "startlets.json",
             std::string(R"({"entries":[{"name":"Notes","app":")") + kNotes +
                 R"(","flags":["a b"],"action":"hide"},{"name":"Probe","path":")" + probe +
                 R"(","after":["Notes"]}]})");

  Output check = runStartlets(dir.path(), {}, {}, "--check");
  EXPECT_EQ(check.status, 4) << check.out << check.err;
  EXPECT_NE(check.out.find(std::string("Entry 1 'Notes': not running, would start app '") + kNotes +
                           "'\n    arguments: \"a b\"\n"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("    the start would fail: the system has no packaged apps: "),
            std::string::npos)
      << check.out;

  Output run = runStartlets(dir.path(), {"PROBE_RECORD=" + record});
  EXPECT_EQ(run.status, 4) << run.out << run.err;
  EXPECT_TRUE(hasMessage(
      run.out, kY + "Not running, starting app '" + kNotes + "' with arguments '\"a b\"'" + kR))
      << run.out;
  const std::string failure = std::string("Error starting process: ActivateApplication ") + kNotes +
                              ": the system has no packaged apps: ";
  EXPECT_NE(run.err.find(failure), std::string::npos) << run.err;
  EXPECT_NE(run.log.find(failure), std::string::npos) << run.log;
  // The entry that waits for it goes on, and its program starts.
  EXPECT_NE(run.out.find("'Notes' failed to start; going on after "), std::string::npos) << run.out;
  EXPECT_TRUE(waitForLine(record, "done")) << run.out;
}

}  // namespace
}  // namespace startlets::e2e
