// Packaged apps ("app") against the in-memory desktop: the form of an app
// ID, the keys that do not go with one, starting and adopting an app by its
// ID, a system without packaged apps, and what --check, --windows and
// --capture show of them. Wine has no packaged apps, so these paths are
// tested here; the Wine tests see only the missing activation manager.
#include "startlets/launch/packaged_app.hpp"

#include <gtest/gtest.h>

#include "run_harness.hpp"
#include "startlets/commands/desktop_listing.hpp"

namespace startlets::testing {
namespace {

constexpr const char* kNotes = "Contoso.Notes_8wekyb3d8bbwe!App";

TEST(PackagedApp, AppIdsNeedAFamilyOneBangAndAnAppWithoutBlanks) {
  for (const char* good : {kNotes, "a!b", "Family_x!App.Sub"}) {
    EXPECT_TRUE(checkAppId(good)) << good;
  }
  for (const char* bad : {"", "Contoso.Notes", "!App", "Family!", "a!b!c", "Family !App",
                          "Family!App\n", "C:/Program Files/notes.exe"}) {
    const Status checked = checkAppId(bad);
    ASSERT_FALSE(checked) << bad;
    EXPECT_NE(checked.error().message.find("is not an app ID"), std::string::npos);
  }
  EXPECT_TRUE(sameAppId(kNotes, "contoso.notes_8WEKYB3D8BBWE!app"));
  EXPECT_FALSE(sameAppId(kNotes, "Contoso.Notes_8wekyb3d8bbwe!App2"));
}

class PackagedAppRun : public ::testing::Test {
 protected:
  FakeDesktop desktop;
  void SetUp() override {
    desktop.processes = {processEntry(4, 0, u"System"), processEntry(600, 4, u"notes.exe"),
                         processEntry(700, 4, u"notes.exe")};
    desktop.env = {"SystemRoot=C:\\Windows", "TOPIC=plans"};
    desktop.windows = {{6001, 600, true, {0, 0, 400, 300}, "Old notes", "NotesWindow"},
                       {7001, 700, true, {0, 0, 400, 300}, "Notes", "NotesWindow"}};
  }
  // An app entry that minimises its windows, and a program entry after it
  // (after: the process IDs come in a known order).
  void configureNotesAndEditor(const std::string& appKeys = "") {
    configure(desktop,
              std::string(R"({"entries":[{"name":"Notes","app":")") + kNotes +
                  R"(","action":"hide")" + appKeys +
                  R"(},{"name":"Editor","path":"C:/e/editor.exe","after":["Notes"]}]})",
              {"C:/e/editor.exe"});
  }
};

// The app is started through the activation manager with the entry's
// arguments; the process it reports is the entry's, like a started program.
TEST_F(PackagedAppRun, AnAppThatDoesNotRunIsStartedByItsIdWithItsArguments) {
  configureNotesAndEditor(R"(,"commandline":"--new","flags":["%TOPIC%","a b"])");
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, kExitCompleted) << run.out;
  const std::vector<std::string> lines = entryLines(run, "Notes");
  ASSERT_GE(lines.size(), 5u) << run.out;
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
            (std::vector<std::string>{
                "Processing startlet",
                kY + "Not running, starting app '" + kNotes +
                    "' with arguments '--new plans \"a b\"'" + kR,
                kY + "Process started with pid: 5000" + kR,
                "Waiting for 0.00 seconds before post startlet for Notes",
                "Post startlet",
            }));
  EXPECT_TRUE(contains(desktop.calls(), std::string("ActivateApplication ") + kNotes +
                                            " '--new plans \"a b\"' -> 5000"));
  // The program entry beside it starts as ever.
  EXPECT_TRUE(contains(entryLines(run, "Editor"),
                       kY + "Not running, starting with command 'C:/e/editor.exe'" + kR));
}

// Adoption goes by the app ID, not by the executable name: of two
// processes of one program file, only the one of this app is adopted.
TEST_F(PackagedAppRun, ARunningAppIsAdoptedByItsIdAlone) {
  desktop.appIds[700] = "contoso.notes_8wekyb3d8bbwe!App";
  desktop.appIds[600] = "Contoso.Notes_8wekyb3d8bbwe!Other";
  configureNotesAndEditor();
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, kExitCompleted) << run.out;
  EXPECT_TRUE(contains(entryLines(run, "Notes"), kG + "Already running" + kR + " with pids: 700"))
      << run.out;
  const std::vector<std::string> calls = desktop.calls();
  EXPECT_TRUE(contains(calls, "ShowWindow 7001 6"));
  EXPECT_FALSE(contains(calls, "ShowWindow 6001 6"));
  for (const std::string& call : calls)
    EXPECT_EQ(call.find("ActivateApplication"), std::string::npos) << call;
}

TEST_F(PackagedAppRun, WithoutPackagedAppsTheEntryFailsWithTheReasonAndTheRunGoesOn) {
  desktop.noPackagedApps = "the system has no packaged apps: Class not registered";
  configureNotesAndEditor();
  RunOutput run = runStartlets(desktop);
  EXPECT_EQ(run.status, kExitRunnerErrors);
  EXPECT_EQ(run.errLines(), std::vector<std::string>{
                                kError + "Error starting process: ActivateApplication " + kNotes +
                                ": the system has no packaged apps: Class not registered"});
  EXPECT_TRUE(contains(entryLines(run, "Editor"),
                       kY + "Not running, starting with command 'C:/e/editor.exe'" + kR));
  EXPECT_NE(run.out.find("1 started, 0 already running, 0 disabled, 1 failed to start; 1 error"),
            std::string::npos)
      << run.out;
}

// A malformed ID, or a key that an app cannot take, stops the run at start-up.
TEST_F(PackagedAppRun, AMalformedIdOrAKeyAnAppCannotTakeStopsTheRunAtStartUp) {
  const struct {
    std::string keys, error;
  } cases[] = {
      {R"("app":"Contoso.Notes")",
       "app: 'Contoso.Notes' is not an app ID (the package family name, '!' and the app's ID in "
       "its manifest, as in \"Contoso.Notes_8wekyb3d8bbwe!App\")"},
      {std::string(R"("app":")") + kNotes + R"(","path":"C:/e/editor.exe")",
       "app and path: an entry starts either a packaged app or what its path names"},
      {std::string(R"("app":")") + kNotes + R"(","workdir":"C:/w")",
       "app and workdir: a packaged app always starts in its own folder"},
      {std::string(R"("app":")") + kNotes + R"(","startstate":"minimized")",
       "app and startstate: the system starts a packaged app the way the app chooses"},
  };
  for (const auto& c : cases) {
    FakeDesktop fresh;
    configure(fresh, R"({"entries":[{"name":"Notes",)" + c.keys + "}]}", {"C:/e/editor.exe"});
    RunOutput run = runStartlets(fresh);
    EXPECT_EQ(run.status, kExitDriverFailed) << c.keys;
    EXPECT_EQ(run.errLines(),
              std::vector<std::string>{kError + "Error checking entry 1 'Notes': " + c.error})
        << c.keys;
    EXPECT_TRUE(fresh.calls().empty()) << c.keys;
  }
}

TEST_F(PackagedAppRun, CheckShowsTheAppItWouldStartOrWhyItCannot) {
  configureNotesAndEditor(R"(,"flags":["x"])");
  CheckOutput check = checkConfiguration(desktop);
  EXPECT_EQ(check.status, kExitCompleted) << check.report;
  EXPECT_NE(check.report.find(std::string("Entry 1 'Notes': not running, would start app '") +
                              kNotes + "'\n    arguments: x\n"),
            std::string::npos)
      << check.report;

  desktop.noPackagedApps = "the system has no packaged apps: Class not registered";
  check = checkConfiguration(desktop);
  EXPECT_EQ(check.status, kExitRunnerErrors);
  EXPECT_NE(check.report.find("    the start would fail: the system has no packaged apps: Class "
                              "not registered\n"),
            std::string::npos)
      << check.report;
  EXPECT_NE(check.report.find("1 entry would fail."), std::string::npos);

  desktop.appIds[700] = kNotes;
  check = checkConfiguration(desktop);
  EXPECT_EQ(check.status, kExitCompleted) << check.report;
  EXPECT_NE(check.report.find("Entry 1 'Notes': already running with pids: 700\n"),
            std::string::npos)
      << check.report;
}

// --windows names a packaged app's ID; --capture writes the app for it, so
// that the entry survives the app's next update, and the path for others.
TEST_F(PackagedAppRun, WindowsShowsTheAppIdAndCaptureWritesTheApp) {
  desktop.appIds[700] = kNotes;
  desktop.imagePaths[600] = "C:\\Tools\\notes.exe";
  desktop.imagePaths[700] = "C:\\Program Files\\WindowsApps\\Notes_1.2\\notes.exe";
  desktop.windows = {{7001, 700, true, {10, 20, 410, 320}, "Notes", "NotesWindow"}};
  auto listing = windowsListing(desktop, std::nullopt);
  ASSERT_TRUE(listing);
  EXPECT_NE(listing.value().find(std::string("title 'Notes', class 'NotesWindow', app '") + kNotes +
                                 "'\n"),
            std::string::npos)
      << listing.value();

  auto capture = captureConfiguration(desktop);
  ASSERT_TRUE(capture);
  const std::string& written = capture.value().configuration;
  EXPECT_NE(written.find(std::string("\"app\": \"") + kNotes + "\""), std::string::npos) << written;
  EXPECT_EQ(written.find("\"path\""), std::string::npos) << written;
  EXPECT_EQ(written.find("WindowsApps"), std::string::npos) << written;
  // What is written runs: the start-up checks accept it.
  configure(desktop, written);
  desktop.appIds.clear();
  EXPECT_EQ(checkConfiguration(desktop).status, kExitCompleted);
}

}  // namespace
}  // namespace startlets::testing
