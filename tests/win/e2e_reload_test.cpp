// Reloading the configuration in a resident instance, for real: a save of
// the file (written in place, renamed over, deleted and created again) is
// noticed through the folder's change notifications and reloaded; an entry
// added for a program that runs gets its window placed without a second
// start; a broken file keeps the configuration in use; and the instance's
// own writes of main.log beside the file cause no reload. The tests wait
// for the instance's lines.
#include <functional>
#include <optional>

#include "resident_run.hpp"

namespace startlets::e2e {
namespace {

const char kReloaded[] = "Configuration reloaded: ";
const char kNotReloaded[] = "Configuration not reloaded: the configuration in use stays";

std::string entryAt(const Scratch& dir, const std::string& name, int percent) {
  const std::string share = std::to_string(percent) + "%";
  return adoptingEntry(dir, name, R"("position":["0","0",")" + share + R"(",")" + share + "\"]");
}

// One window fixture that a resident instance adopts and places on half
// the work area; the file then changes as a test says.
struct HalfPlaced {
  HalfPlaced() : name(unique("placed")), program(dir, name) {
    writeWhole(dir / "startlets.json", configuration("", {entryAt(dir, name, 50)}));
    run.emplace(dir);
  }
  Scratch dir;
  std::string name;
  Program program;
  std::optional<ResidentRun> run;
};

TEST(ResidentReloadE2e, AnEntryAddedForARunningProgramGetsItsWindowPlacedWithoutAStart) {
  Scratch dir;
  const std::string keptName = unique("kept"), addedName = unique("added");
  const Program kept(dir, keptName), added(dir, addedName);
  writeWhole(dir / "startlets.json", configuration("", {entryAt(dir, keptName, 50)}));
  ResidentRun run(dir);
  ASSERT_TRUE(run.resident()) << run.out();
  ASSERT_EQ(run.linesOf("Placed window").size(), 1u) << run.out();

  writeWhole(dir / "startlets.json",
             configuration("", {entryAt(dir, keptName, 50), entryAt(dir, addedName, 25)}));
  ASSERT_TRUE(run.waitFor(kReloaded)) << run.out();
  EXPECT_EQ(run.linesOf(kReloaded),
            std::vector<std::string>{"Configuration reloaded: 1 entry added"});
  ASSERT_TRUE(run.waitFor("Placed window", 2)) << run.out();
  EXPECT_TRUE(placedAt({run.linesOf("Placed window").back()}, added.handle(), shareOfWorkArea(25)))
      << run.out();
  EXPECT_TRUE(waitUntil([&] { return rectOf(added.window()) == shareOfWorkArea(25); }))
      << rectOf(added.window());
  // Adopted, not started: its one process is the test's.
  EXPECT_EQ(processesNamed(addedName), std::vector<DWORD>{added.pid()});
  EXPECT_EQ(rectOf(kept.window()), shareOfWorkArea(50));
}

TEST(ResidentReloadE2e, ASaveByRenameOrByDeleteAndCreateIsReloaded) {
  const struct {
    const char* how;
    std::function<void(const Scratch&, const std::string& text)> save;
  } saves[] = {
      {"a temporary file renamed over it",
       [](const Scratch& dir, const std::string& text) {
         writeWhole(dir / "startlets.json.tmp", text);
         EXPECT_TRUE(MoveFileExW(widen(dir / "startlets.json.tmp").c_str(),
                                 widen(dir / "startlets.json").c_str(), MOVEFILE_REPLACE_EXISTING))
             << GetLastError();
       }},
      {"deleted and written anew",
       [](const Scratch& dir, const std::string& text) {
         EXPECT_TRUE(DeleteFileW(widen(dir / "startlets.json").c_str())) << GetLastError();
         writeWhole(dir / "startlets.json", text);
       }},
  };
  for (const auto& save : saves) {
    HalfPlaced placed;
    const Scratch& dir = placed.dir;
    const std::string& name = placed.name;
    const Program& program = placed.program;
    const ResidentRun& run = *placed.run;
    ASSERT_TRUE(run.resident()) << save.how << run.out();
    save.save(dir, configuration("", {entryAt(dir, name, 25)}));
    ASSERT_TRUE(run.waitFor(kReloaded)) << save.how << run.out();
    EXPECT_EQ(run.linesOf(kReloaded),
              std::vector<std::string>{"Configuration reloaded: 1 entry changed"})
        << save.how;
    ASSERT_TRUE(run.waitFor("Placed window", 2)) << save.how << run.out();
    EXPECT_TRUE(
        placedAt({run.linesOf("Placed window").back()}, program.handle(), shareOfWorkArea(25)))
        << save.how << run.out();
  }
}

TEST(ResidentReloadE2e, ABrokenFileKeepsTheConfigurationInUse) {
  const struct {
    const char* what;
    std::string text;  // written in place of the working file
    std::string position;
  } broken[] = {
      {"not JSON", "{\n  \"entries\": [\n    {\"name\" = \"x\"}\n  ]\n}\n", "at line 3, column 13"},
      {"an entry that does not decode", "{\n  \"entries\": [\n    {\"path\": 7}\n  ]\n}\n",
       "at line 3, column 14"},
  };
  for (const auto& b : broken) {
    HalfPlaced placed;
    const Scratch& dir = placed.dir;
    const Program& program = placed.program;
    const ResidentRun& run = *placed.run;
    ASSERT_TRUE(run.resident()) << b.what << run.out();
    // What a run says of the same file: the reload says the same.
    Scratch checkDir;
    writeWhole(checkDir / "startlets.json", b.text);
    const Output check = runProgram(startletsExe(), {"--check"}, checkDir.path());
    ASSERT_NE(check.status, 0) << b.what << check.out;

    writeWhole(dir / "startlets.json", b.text);
    ASSERT_TRUE(run.waitFor(kNotReloaded)) << b.what << run.out();
    EXPECT_TRUE(run.linesOf(kReloaded).empty()) << b.what << run.out();
    // In main.log, the error comes right before the verdict.
    const std::vector<std::string> log = messages(readWhole(dir / "main.log"));
    const auto verdict = std::find(log.begin(), log.end(), kNotReloaded);
    ASSERT_TRUE(verdict != log.end() && verdict != log.begin()) << readWhole(dir / "main.log");
    const std::string error = *(verdict - 1);
    EXPECT_NE(error.find(b.position), std::string::npos) << b.what << ": " << error;
    const std::vector<std::string> checkErrors = messages(check.err);
    EXPECT_NE(std::find(checkErrors.begin(), checkErrors.end(), error), checkErrors.end())
        << b.what << ": " << error << "\n--check said: " << check.err;
    // The configuration in use still places the window.
    moveAway(program.window());
    const Output applied = runProgram(startletsExe(), {"--apply"}, dir.path());
    EXPECT_EQ(applied.status, 0) << b.what << applied.out << applied.err;
    EXPECT_EQ(rectOf(program.window()), shareOfWorkArea(50)) << b.what;
  }
}

TEST(ResidentReloadE2e, TheInstancesOwnWritesBesideTheFileCauseNoReload) {
  HalfPlaced placed;
  const Scratch& dir = placed.dir;
  const ResidentRun& run = *placed.run;
  ASSERT_TRUE(run.resident()) << run.out();
  // Each --apply writes lines to main.log, in the file's folder.
  for (int i = 0; i < 2; ++i) {
    moveAway(placed.program.window());
    EXPECT_EQ(runProgram(startletsExe(), {"--apply"}, dir.path()).status, 0);
  }
  writeWhole(dir / "startlets.json", configuration("", {entryAt(dir, placed.name, 25)}));
  ASSERT_TRUE(run.waitFor(kReloaded)) << run.out();
  // The reload wrote its own lines to main.log: a watch that took them for
  // a change would reload again half a second later, and again after that.
  EXPECT_FALSE(run.waitFor(kReloaded, 2, 3000)) << run.out();
  EXPECT_EQ(run.linesOf(kReloaded),
            std::vector<std::string>{"Configuration reloaded: 1 entry changed"});
}

}  // namespace
}  // namespace startlets::e2e
