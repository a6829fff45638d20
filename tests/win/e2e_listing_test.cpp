// --windows and --capture for real: the window fixture's windows as the
// listing shows them, and a captured configuration that --check accepts.
#include "e2e_harness.hpp"
#include "startlets/config/config_writer.hpp"

namespace startlets::e2e {
namespace {

std::string unique(const std::string& stem) {
  static int counter = 0;
  return stem + std::to_string(GetTickCount()) + "_" + std::to_string(++counter) + ".exe";
}

// A fixture program with one visible window, started by the test.
class ListedFixture {
 public:
  ListedFixture(const Scratch& dir, const std::string& name, const std::string& arguments)
      : record_(dir / (name + ".txt")) {
    const std::string exe = dir.copyOf(windowFixtureExe(), name);
    process_ =
        startProgram(exe, "--record \"" + record_ + "\" --lifetime 30000 --visible 1 " + arguments,
                     dir.path(), environmentBlock({}), "", "", &pid_);
    EXPECT_TRUE(waitForLine(record_, "ready")) << readWhole(record_);
    const auto windows = linesStartingWith(readWhole(record_), "window ");
    handle_ = windows.empty() ? "" : windows[0].substr(7, windows[0].find(' ', 7) - 7);
  }
  ~ListedFixture() { TerminateProcess(process_.get(), 0); }
  const std::string& handle() const { return handle_; }
  std::string pid() const { return std::to_string(pid_); }

 private:
  std::string record_;
  OwnedHandle process_;
  DWORD pid_ = 0;
  std::string handle_;
};

TEST(ListingE2e, WindowsListsTheMonitorsAndTheFixtureWindow) {
  Scratch dir;
  const std::string name = unique("listed");
  const std::string other = unique("unlisted");
  ListedFixture fixture(dir, name,
                        "--window-title \"Listed \xC3\xBCn\xC3\xAF\" --class ListedClass");
  ListedFixture otherFixture(dir, other, "");
  const Output run = runStartlets(dir.path(), {}, {}, "--windows listed*");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.rfind("Monitors, numbered as \"monitor\" counts them:\n"
                          "  1: {Left:0 Top:0 Right:1280 Bottom:1024}, work area {Left:0 Top:0 "
                          "Right:1280 Bottom:1024}, primary, 96 dpi\n",
                          0),
            0u)
      << run.out;
  EXPECT_NE(run.out.find("Visible top-level windows of programs named 'listed*':\n"
                         "  Window " +
                         fixture.handle() + ": process " + fixture.pid() + " " + name +
                         ", title 'Listed \xC3\xBCn\xC3\xAF', class 'ListedClass'\n"
                         "      {Left:100 Top:50 Right:500 Bottom:350}, monitor 1, normal, "
                         "\"position\": [\"100\", \"50\", \"400\", \"300\"]\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find(other), std::string::npos) << run.out;
  // Only a run writes main.log.
  EXPECT_EQ(GetFileAttributesW(widen(dir / "main.log").c_str()), INVALID_FILE_ATTRIBUTES);
}

// Another program's title is its own choice: a line end in it must not fake
// a line of the listing, nor an escape sequence reach the terminal.
TEST(ListingE2e, WindowsShowsControlCharactersInTitlesEscaped) {
  Scratch dir;
  const std::string name = unique("tricky");
  ListedFixture fixture(dir, name,
                        "--window-title \"Tricky\n  Window 1: process 1 fake.exe\x1b[2J\" "
                        "--class \"Tricky\tClass\"");
  const Output run = runStartlets(dir.path(), {}, {}, "--windows tricky*");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(
      run.out.find("  Window " + fixture.handle() + ": process " + fixture.pid() + " " + name +
                   ", title 'Tricky\\n  Window 1: process 1 fake.exe\\u001b[2J', class "
                   "'Tricky\\tClass'\n      {Left:100 Top:50 Right:500 Bottom:350}"),
      std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << run.out;
  EXPECT_EQ(linesStartingWith(run.out, "  Window ").size(), 1u) << run.out;
}

TEST(ListingE2e, CaptureNamesBothProgramsAndItsOutputPassesTheCheck) {
  Scratch dir;
  const std::string first = unique("capa");
  const std::string second = unique("capb");
  ListedFixture a(dir, first, "");
  ListedFixture b(dir, second, "--title Second");
  const Output run = runStartlets(dir.path(), {}, {}, "--capture");
  EXPECT_EQ(run.status, 0) << run.err;
  for (const std::string& name : {first, second}) {
    const std::string stem = name.substr(0, name.size() - 4);
    EXPECT_NE(
        run.out.find("      \"name\": \"" + stem + "\",\n      \"path\": \"" +
                     forwardSlashes(dir / name) + "\",\n      \"procname\": \"" + name + "\",\n"),
        std::string::npos)
        << run.out;
  }
  // Both windows sit where the fixture creates window 1.
  const std::string placement =
      "      \"monitor\": 1,\n      \"position\": [\"100\", \"50\", \"400\", \"300\"],\n"
      "      \"windowstate\": \"normal\"\n";
  const std::size_t firstPlace = run.out.find(placement);
  ASSERT_NE(firstPlace, std::string::npos) << run.out;
  EXPECT_NE(run.out.find(placement, firstPlace + 1), std::string::npos) << run.out;
  EXPECT_EQ(run.out.rfind("{\n  \"$schema\": \"./startlets.schema.json\",\n", 0), 0u) << run.out;
  // The arguments as the fixture got them: its quoted record path would be
  // written unquoted by quoting each word again, so they are kept as written.
  EXPECT_NE(
      run.out.find("      \"commandline\": \"--record \\\"" + jsonEscaped(dir / (first + ".txt")) +
                   "\\\" --lifetime 30000 --visible 1\",\n"),
      std::string::npos)
      << run.out;

  writeWhole(dir / "captured.json", run.out);
  const Output check = runStartlets(dir.path(), {}, {}, "--check --config captured.json");
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("already running with pids: " + a.pid()), std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("already running with pids: " + b.pid()), std::string::npos)
      << check.out;
}

// --capture --output: the file holds what standard output shows without it
// (a program with a non-ASCII name kept as UTF-8), and standard output only
// where it went. The desktop may still change as earlier tests' programs
// end: the comparison is made once two plain captures around it agree.
TEST(ListingE2e, CaptureOutputWritesWhatStandardOutputWouldShow) {
  Scratch dir;
  const std::string name = unique("c\xC3\xA4pture");
  ListedFixture fixture(dir, name, "");
  const std::string file = dir / "captured.json";
  Output before, written, after;
  for (int attempt = 0; attempt < 3; ++attempt) {
    before = runStartlets(dir.path(), {}, {}, "--capture");
    written = runStartlets(dir.path(), {}, {}, "--capture --force --output captured.json");
    after = runStartlets(dir.path(), {}, {}, "--capture");
    if (before.out == after.out) break;
  }
  ASSERT_EQ(before.out, after.out) << "the desktop kept changing";
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "Wrote " + file + "\n");
  EXPECT_EQ(written.err, before.err);
  EXPECT_EQ(readWhole(file), before.out);
  EXPECT_NE(before.out.find("      \"procname\": \"" + name + "\",\n"), std::string::npos)
      << before.out;
}

}  // namespace
}  // namespace startlets::e2e
