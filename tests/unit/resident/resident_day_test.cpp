// An instance that stays for the day, through the in-memory desktop: the
// icon and its retries, the notices of a run, the menu's commands, and the
// reload of a changed configuration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_harness.hpp"
#include "scripted_host.hpp"
#include "startlets/resident/stay.hpp"

namespace startlets::testing {
namespace {

// Records the icon and the notices; the first `failures` tries to add the
// icon fail.
class FakeNotificationArea : public NotificationArea {
 public:
  Status showIcon(const std::string& toolTip) override {
    if (failures > 0) {
      --failures;
      ++failedTries;
      return Error{"no notification area"};
    }
    toolTips.push_back(toolTip);
    shown = true;
    return Ok();
  }
  void removeIcon() override { shown = false; }
  Status showNotice(const std::string& title, const std::string& text) override {
    notices.push_back(title + " | " + text);
    return Ok();
  }
  int failures = 0;
  int failedTries = 0;
  bool shown = false;
  std::vector<std::string> toolTips;
  std::vector<std::string> notices;
};

ResidentEvent menu(TrayCommand command) {
  ResidentEvent event{Kind::menuCommand};
  event.command = command;
  return event;
}

// "Editor" runs already; "Tool" is started (or fails to start when the
// desktop says so). Both place their windows on the left half.
constexpr const char* kTwoEntries = R"({"hotkey": "ctrl+alt+l", "entries": [
    {"name": "Editor", "path": "C:/e/editor.exe", "procname": "editor.exe", "position": ["0", "0", "50%", "100%"]},
    {"name": "Tool", "path": "C:/t/tool.exe", "procname": "tool.exe", "position": ["0", "0", "50%", "100%"]}]})";

// One day: the desktop, the logs, the icon; `live` runs the configuration
// and stays through the host's script.
struct Day {
  FakeDesktop desktop;
  FixedClock clock;
  MemorySink out, file;
  LogChannel general{clock, "", "", {&out, &file}};
  LogChannel error{clock, std::string(kErrorPrefix), "", {&file, &out}};
  ErrorTally tally;
  RunnerServices services{desktop, clock, Logs{general, error}, {&out}};
  FakeNotificationArea area;

  explicit Day(const std::string& json = kTwoEntries) {
    error.setObserver(&tally);
    services.errorTally = &tally;
    desktop.processes = {processEntry(4, 0, u"System"), processEntry(4312, 4, u"editor.exe")};
    desktop.startedProcessName = u"tool.exe";
    desktop.nextPid = 7000;
    desktop.windows = {{1001, 4312, true, {100, 50, 900, 650}, "Editor"},
                       {7001, 7000, true, {300, 300, 700, 700}, "Tool"}};
    configure(desktop, json, {"C:/e/editor.exe", "C:/t/tool.exe", "C:/o/other.exe"});
  }
  // The run and the day that follows it; the exit status.
  int live(ScriptedHost& host) {
    host.area = &area;
    return runDriver(services, "startlets.json",
                     [&](PreparedRun& prepared, auto& runners, const RunReport& run) {
                       return stayResident(prepared, runners, run, services, host,
                                           {"startlets.json", "C:\\cfg\\main.log"});
                     });
  }
  std::vector<std::string> lines() { return messages(file.text()); }
  void moveWindow(WindowHandle handle, Rect rect) {
    desktop.changeWindows([&](std::vector<FakeWindow>& windows) {
      for (FakeWindow& window : windows) {
        if (window.handle == handle) window.rect = rect;
      }
    });
  }
  Rect rectOf(WindowHandle handle) {
    for (const FakeWindow& window : desktop.windows) {
      if (window.handle == handle) return window.rect;
    }
    return {};
  }
  void rewrite(const std::string& json) { desktop.fileContents["startlets.json"] = json; }
};

constexpr Rect kLeftHalf{0, 0, 960, 1040};

// Which runs show a notice, with which words: errors by default, every run
// with "always", none with "never". The tool tip counts the errors.
TEST(ResidentDay, ARunsNoticeFollowsNotify) {
  const struct {
    const char* notify;
    bool startFails;
    std::string title;  // "" when no notice
    std::string textStart;
  } cases[] = {
      {"", false, "", ""},
      {"", true, "startlets: 1 of 2 entries had errors",
       "Tool: Error starting process: CreateProcess C:/t/tool.exe: Access is denied."},
      {R"("notify": "never",)", true, "", ""},
      {R"("notify": "Always",)", false, "startlets: 2 entries, no errors", "Finished in "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.notify) + (c.startFails ? " start fails" : ""));
    Day day(std::string("{") + c.notify + std::string(kTwoEntries).substr(1));
    day.desktop.startFailure = c.startFails ? "Access is denied." : "";
    ScriptedHost host(day.desktop, {});
    EXPECT_EQ(day.live(host), c.startFails ? 4 : 0);
    if (c.title.empty()) {
      EXPECT_TRUE(day.area.notices.empty()) << day.area.notices[0];
    } else {
      ASSERT_EQ(day.area.notices.size(), 1u);
      EXPECT_EQ(day.area.notices[0].rfind(c.title + " | " + c.textStart, 0), 0u)
          << day.area.notices[0];
      EXPECT_TRUE(contains(day.lines(), "Notice shown: " + c.title));
    }
    ASSERT_FALSE(day.area.toolTips.empty());
    EXPECT_EQ(day.area.toolTips.front(), std::string("startlets: 2 entries, last run 14:03, ") +
                                             (c.startFails ? "1 error" : "0 errors"));
  }
}

// Early in a logon the notification area may not be there: the icon is
// tried again over the first minute, and the run's notice waits for it; if
// it never comes, one line says so and the notice is not shown.
TEST(ResidentDay, AFailedIconIsTriedAgainAndTheNoticeWaitsForIt) {
  for (const int failures : {2, 5}) {
    SCOPED_TRACE(failures);
    Day day;
    day.desktop.startFailure = "Access is denied.";
    day.area.failures = failures;
    ScriptedHost host(day.desktop, {{200000, std::nullopt}});
    day.live(host);
    const auto lines = day.lines();
    if (failures == 2) {
      EXPECT_EQ(day.area.failedTries, 2);
      EXPECT_TRUE(day.area.shown);
      EXPECT_EQ(day.area.notices.size(), 1u);
      EXPECT_TRUE(contains(lines, "Notice shown: startlets: 1 of 2 entries had errors"));
    } else {
      // The first try and four more, the last a minute after the first.
      EXPECT_EQ(day.area.failedTries, 5);
      EXPECT_TRUE(day.area.notices.empty());
      EXPECT_TRUE(contains(lines,
                           "\x1b[1;93mIcon not shown in the notification area: no notification "
                           "area\x1b[0m"));
      EXPECT_TRUE(contains(lines,
                           "Notice not shown: startlets: 1 of 2 entries had errors (the icon is "
                           "not in the notification area)"));
    }
  }
}

// Each command of the menu does its job, with its line first.
TEST(ResidentDay, TheMenusCommandsDoTheirJobs) {
  Day day;
  ScriptedHost host(day.desktop, {{60000, std::nullopt,
                                   [&] {
                                     day.moveWindow(1001, {5, 5, 50, 50});
                                   }},
                                  {60100, menu(TrayCommand::putBack)},
                                  {60200, menu(TrayCommand::openLog)},
                                  {60300, menu(TrayCommand::editConfiguration)},
                                  {60400, ResidentEvent{Kind::noticeClicked}},
                                  {60500, menu(TrayCommand::exit)}});
  EXPECT_EQ(day.live(host), 0);
  const auto lines = day.lines();
  EXPECT_EQ(day.rectOf(1001), kLeftHalf);
  EXPECT_TRUE(contains(lines, "Icon menu: Put windows back now"));
  EXPECT_TRUE(contains(
      lines, "Put back 2 windows of 2 entries from the icon's menu (0 entries not running)"));
  EXPECT_TRUE(contains(lines, "Icon menu: Open the log"));
  EXPECT_TRUE(contains(lines, "Icon menu: Edit the configuration"));
  EXPECT_TRUE(contains(lines, "Notice clicked"));
  EXPECT_EQ(day.desktop.openedDocuments,
            (std::vector<std::string>{"C:\\cfg\\main.log", "startlets.json", "C:\\cfg\\main.log"}));
  EXPECT_TRUE(contains(lines, "Opened C:\\cfg\\main.log"));
  EXPECT_EQ(lines.back(), "Resident instance ended: Exit chosen in the icon's menu");
  // The stop that the script sends at its end found the instance ended.
  EXPECT_TRUE(host.ended);
}

// "Run the configuration again" is a run as at logon: what runs is
// adopted, what does not is started; its notice tells of its errors, and
// the tool tip of its time and errors.
TEST(ResidentDay, RunningAgainStartsWhatDoesNotRun) {
  Day day;
  ScriptedHost host(day.desktop, {{60000, std::nullopt,
                                   [&] {
                                     // The tool has ended since; starting it now fails.
                                     day.desktop.processes.pop_back();
                                     day.desktop.startFailure = "Access is denied.";
                                   }},
                                  {60100, menu(TrayCommand::runAgain)}});
  EXPECT_EQ(day.live(host), 4);
  const auto lines = day.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Processing startlets"), 2);
  EXPECT_TRUE(contains(lines, "Icon menu: Run the configuration again"));
  EXPECT_EQ(day.area.notices.size(), 1u);
  EXPECT_EQ(day.area.toolTips.back(), "startlets: 2 entries, last run 14:03, 1 error");
}

// A change of the file is read once the writes have stopped for half a
// second: a valid file becomes the configuration (an entry added is placed,
// nothing is started, the hot key follows), a broken one is refused with
// its error's position, and the configuration in use stays.
TEST(ResidentDay, AChangedFileIsReloadedOnceTheWritesStop) {
  Day day;
  day.desktop.processes.push_back(processEntry(8000, 4, u"other.exe"));
  day.desktop.windows.push_back({8001, 8000, true, {400, 400, 800, 800}, "Other"});
  const std::string added = R"({"hotkey": "ctrl+alt+k", "entries": [
      {"name": "Editor", "path": "C:/e/editor.exe", "procname": "editor.exe", "position": ["0", "0", "50%", "100%"]},
      {"name": "Tool", "path": "C:/t/tool.exe", "procname": "tool.exe", "position": ["50%", "0", "50%", "100%"]},
      {"name": "Other", "path": "C:/o/other.exe", "procname": "other.exe", "position": ["0", "0", "50%", "50%"]}]})";
  std::size_t processesBefore = 0;
  ScriptedHost host(
      day.desktop, {{59000, std::nullopt, [&] { processesBefore = day.desktop.processes.size(); }},
                    {60000, ResidentEvent{Kind::configurationChanged}, [&] { day.rewrite("{"); }},
                    {60300, ResidentEvent{Kind::configurationChanged}, [&] { day.rewrite(added); }},
                    {70000, ResidentEvent{Kind::configurationChanged},
                     [&] { day.rewrite("{\n  \"entries\": [x]}"); }},
                    {80000, std::nullopt,
                     [&] {
                       day.moveWindow(8001, {1, 1, 2, 2});
                     }},
                    {80100, ResidentEvent{Kind::hotKey}}});
  EXPECT_EQ(day.live(host), 4);  // the broken file wrote an error line
  const auto lines = day.lines();
  // The two changes 300 ms apart gave one reload, of the second text.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.rfind("Configuration reloaded", 0) == 0;
                          }),
            1);
  EXPECT_TRUE(contains(lines, "Configuration reloaded: 1 entry added, 1 changed"));
  EXPECT_TRUE(contains(lines, "Hot key Ctrl+Alt+K registered"));
  // Nothing was started.
  EXPECT_EQ(day.desktop.processes.size(), processesBefore);
  EXPECT_TRUE(contains(lines,
                       "Placed 2 windows of the entries added or changed (0 entries not "
                       "running)"));
  EXPECT_EQ(day.rectOf(7001), (Rect{960, 0, 1920, 1040}));
  EXPECT_TRUE(contains(lines, kError +
                                  "Error parsing startlets file: invalid character 'x' looking for "
                                  "beginning of value at line 2, column 15"));
  EXPECT_TRUE(contains(lines, "Configuration not reloaded: the configuration in use stays"));
  EXPECT_EQ(day.area.notices.back().rfind("startlets: the configuration was not reloaded | "
                                          "Error parsing startlets file: invalid character",
                                          0),
            0u);
  // The configuration in use is still the one reloaded: the hot key puts
  // Other back where it places it.
  EXPECT_EQ(day.rectOf(8001), (Rect{0, 0, 960, 520}));
  EXPECT_EQ(host.hotKeysGivenBack, 1);
}

}  // namespace
}  // namespace startlets::testing
