// The icon of a windowless resident instance for real (startletsw.exe
// --stay): it is there while the instance runs and comes back when the
// taskbar is created again, a right click on it shows its menu, each
// command of the menu does its job, and a run with errors shows a notice
// from it; main.log tells the story.
#include <algorithm>
#include <optional>

#include "association.hpp"
#include "e2e_harness.hpp"
#include "program_runs.hpp"
#include "startlets/win32/notice_win32.hpp"
#include "startlets/win32/resident_win32.hpp"
#include "tray_shell.hpp"

namespace startlets::e2e {
namespace {

using win32::menuCommandId;

// The window in which Wine's shell shows the icons where the display has no
// notification area of its own; shown while it holds an icon.
HWND wineTray() { return FindWindowW(L"__winex11_standalone_tray", nullptr); }

// A window fixture under a name of this test's, for an entry to adopt.
class Adopted {
 public:
  explicit Adopted(const Scratch& dir)
      : name_("tray" + std::to_string(GetTickCount()) + ".exe"), record_(dir / "fixture.txt") {
    process_ = startProgram(dir.copyOf(windowFixtureExe(), name_),
                            "--record \"" + record_ + "\" --visible 1 --lifetime 60000", dir.path(),
                            environmentBlock({}));
    EXPECT_TRUE(waitForLine(record_, "ready")) << readWhole(record_);
  }
  ~Adopted() { TerminateProcess(process_.get(), 0); }
  const std::string& name() const { return name_; }

 private:
  std::string name_, record_;
  OwnedHandle process_;
};

// The program that the log and the configuration open in while the test
// runs: a copy of the console probe, associated with .log and .json files,
// which records the files it gets; its processes end with the test.
class Opener {
 public:
  explicit Opener(const Scratch& dir)
      : record_(dir / "opened.txt"),
        name_("opener" + std::to_string(GetTickCount()) + ".exe"),
        exe_(dir.copyOf(consoleProbeExe(), name_)),
        logs_(".log", exe_),
        configurations_(".json", exe_) {}
  ~Opener() {
    for (DWORD pid : processesNamed(name_)) {
      OwnedHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
      TerminateProcess(process.get(), 0);
    }
  }
  Opener(const Opener&) = delete;
  Opener& operator=(const Opener&) = delete;

  // What the programs that startlets starts need to find the record.
  std::string environment() const { return "PROBE_RECORD=" + record_; }
  // The files it was started with, in order, once there are `count`.
  std::vector<std::string> files(std::size_t count) const {
    std::vector<std::string> found;
    waitUntil([&] {
      found.clear();
      for (const std::string& line : linesStartingWith(readWhole(record_), "arg 1 ")) {
        found.push_back(line.substr(6));
      }
      return found.size() >= count;
    });
    return found;
  }

 private:
  std::string record_, name_, exe_;
  Association logs_, configurations_;
};

// startletsw.exe --stay in the test's folder; ended with --stop when the test ends, whatever
// happened.
class WindowlessResident {
 public:
  // `entries` are the entries' objects, or with `whole` the whole
  // configuration.
  WindowlessResident(const Scratch& dir, const std::string& entries,
                     const std::vector<std::string>& environment = {}, bool whole = false)
      : dir_(dir) {
    writeWhole(dir / "startlets.json",
               whole ? entries : R"({"settle":300,"entries":[)" + entries + "]}");
    process_ = startProgram(startletswExe(), "--stay", dir.path(), environmentBlock(environment));
  }
  ~WindowlessResident() {
    if (WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
      runProgram(startletsExe(), {"--stop"}, dir_.path());
      if (WaitForSingleObject(process_.get(), 30000) != WAIT_OBJECT_0) {
        TerminateProcess(process_.get(), 99);
        ADD_FAILURE() << "the resident instance did not end when asked\n" << log();
      }
    }
  }
  WindowlessResident(const WindowlessResident&) = delete;
  WindowlessResident& operator=(const WindowlessResident&) = delete;

  std::string log() const { return readWhole(dir_ / "main.log"); }
  std::vector<std::string> linesOf(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& m : messages(log())) {
      if (m.rfind(prefix, 0) == 0) found.push_back(m);
    }
    return found;
  }
  bool waitFor(const std::string& prefix, std::size_t count = 1) const {
    return waitUntil([&] { return linesOf(prefix).size() >= count; }, 20000);
  }
  // The instance's hidden window, once it stays resident.
  HWND window() const {
    const auto instance = win32::findResidentInstance(fullPath(dir_ / "startlets.json"));
    return instance ? instance->window : nullptr;
  }
  bool ended() const { return WaitForSingleObject(process_.get(), 30000) == WAIT_OBJECT_0; }

 private:
  const Scratch& dir_;
  OwnedHandle process_;
};

std::string adopting(const Scratch& dir, const Adopted& program) {
  return R"({"name":"tray","path":")" + forwardSlashes(dir / program.name()) + R"(","procname":")" +
         program.name() + R"(","position":["0","0","400","300"]})";
}

TEST(TrayE2e, TheIconIsThereWhileTheInstanceRunsAndComesBackWithTheTaskbar) {
  Scratch dir;
  const Adopted program(dir);
  HWND window = nullptr;
  {
    WindowlessResident run(dir, adopting(dir, program));
    ASSERT_TRUE(run.waitFor("Staying resident for ")) << run.log();
    window = run.window();
    ASSERT_NE(window, nullptr) << run.log();
    EXPECT_TRUE(waitUntil([&] { return shellHasIcon(window); })) << run.log();
    EXPECT_TRUE(IsWindowVisible(wineTray()));

    // A new taskbar knows none of the old icons, and tells every window.
    ASSERT_TRUE(dropIcon(window));
    ASSERT_FALSE(shellHasIcon(window));
    PostMessageW(window, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    ASSERT_TRUE(run.waitFor("The taskbar was created again")) << run.log();
    EXPECT_TRUE(waitUntil([&] { return shellHasIcon(window); })) << run.log();
  }
  EXPECT_FALSE(shellHasIcon(window));
  EXPECT_TRUE(waitUntil([] { return !IsWindowVisible(wineTray()); }))
      << "an icon stayed in the notification area";
}

// Opens the icon's menu by a right click on the icon in Wine's tray window;
// the menu's window, or null when none was shown. Wine's tray window shows
// again with the first icon, and a click before it is on the screen is
// lost: the click is tried again, three times at most.
HWND rightClickIcon() {
  for (int attempt = 0; attempt < 3; ++attempt) {
    HWND icon = FindWindowExW(wineTray(), nullptr, L"__winex11_tray_icon", nullptr);
    if (!icon) return nullptr;
    RECT r{};
    GetWindowRect(icon, &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    INPUT click[2] = {};
    click[0].type = click[1].type = INPUT_MOUSE;
    click[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
    if (SendInput(2, click, sizeof(INPUT)) != 2) return nullptr;
    HWND menu = nullptr;
    if (waitUntil(
            [&] {
              menu = FindWindowW(L"#32768", nullptr);
              return menu && IsWindowVisible(menu);
            },
            3000)) {
      return menu;
    }
  }
  return nullptr;
}

TEST(TrayE2e, ARightClickOnTheIconShowsItsMenu) {
  Scratch dir;
  const Adopted program(dir);
  WindowlessResident run(dir, adopting(dir, program));
  ASSERT_TRUE(run.waitFor("Staying resident for ")) << run.log();
  ASSERT_TRUE(waitUntil([&] { return shellHasIcon(run.window()); })) << run.log();
  HWND menu = rightClickIcon();
  ASSERT_NE(menu, nullptr) << "no menu was shown";
  DWORD menuProcess = 0, instanceProcess = 0;
  GetWindowThreadProcessId(menu, &menuProcess);
  GetWindowThreadProcessId(run.window(), &instanceProcess);
  EXPECT_EQ(menuProcess, instanceProcess);
  // Escape closes it and chooses nothing.
  PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(waitUntil([] { return !anyShown(L"#32768"); }));
  EXPECT_TRUE(run.linesOf("Icon menu: ").empty()) << run.log();
}

// A menu left open keeps nobody waiting: --stop ends the instance, and the
// menu goes with it.
TEST(TrayE2e, AnOpenMenuDoesNotKeepTheInstanceFromEnding) {
  Scratch dir;
  const Adopted program(dir);
  WindowlessResident run(dir, adopting(dir, program));
  ASSERT_TRUE(run.waitFor("Staying resident for ")) << run.log();
  ASSERT_TRUE(waitUntil([&] { return shellHasIcon(run.window()); })) << run.log();
  ASSERT_NE(rightClickIcon(), nullptr) << "no menu was shown";
  const Output stopped = runProgram(startletsExe(), {"--stop"}, dir.path());
  EXPECT_EQ(stopped.status, 0) << stopped.out << stopped.err;
  EXPECT_TRUE(run.ended()) << run.log();
  EXPECT_FALSE(anyShown(L"#32768"));
}

// Each command of the menu, as its item sends it to the hidden window.
TEST(TrayE2e, EachMenuCommandDoesItsJob) {
  Scratch dir;
  const Adopted program(dir);
  const Opener opener(dir);
  WindowlessResident run(dir, adopting(dir, program), {opener.environment()});
  ASSERT_TRUE(run.waitFor("Staying resident for ")) << run.log();
  HWND window = run.window();
  ASSERT_NE(window, nullptr);
  const std::string logPath = fullPath(dir / "main.log");
  const std::string configPath = fullPath(dir / "startlets.json");

  const struct {
    TrayCommand command;
    std::string item;
    std::string then;  // the line that says it was done
  } cases[] = {
      {TrayCommand::putBack, "Put windows back now",
       "Put back 1 window of 1 entry from the icon's menu (0 entries not running)"},
      {TrayCommand::openLog, "Open the log", "Opened " + logPath},
      {TrayCommand::editConfiguration, "Edit the configuration", "Opened " + configPath},
      {TrayCommand::runAgain, "Run the configuration again", "Finished in "},
  };
  std::size_t opened = 0;
  for (const auto& c : cases) {
    const std::size_t before = run.linesOf(c.then).size();
    ASSERT_TRUE(PostMessageW(window, WM_COMMAND, menuCommandId(c.command), 0));
    ASSERT_TRUE(run.waitFor(c.then, before + 1)) << c.item << "\n" << run.log();
    const auto menuLines = run.linesOf("Icon menu: ");
    ASSERT_FALSE(menuLines.empty());
    EXPECT_EQ(menuLines.back(), "Icon menu: " + c.item);
    if (c.command == TrayCommand::openLog || c.command == TrayCommand::editConfiguration) {
      // The associated program got the file.
      const std::string path = c.command == TrayCommand::openLog ? logPath : configPath;
      const auto files = opener.files(++opened);
      ASSERT_EQ(files.size(), opened) << c.item;
      EXPECT_EQ(files.back(), escaped(path));
    }
  }
  ASSERT_TRUE(PostMessageW(window, WM_COMMAND, menuCommandId(TrayCommand::exit), 0));
  EXPECT_TRUE(run.ended()) << run.log();
  EXPECT_EQ(run.linesOf("Resident instance ended: ").back(),
            "Resident instance ended: Exit chosen in the icon's menu");
}

// An entry whose program is no program (a text file): the check of the
// paths passes, its start fails.
std::string broken(const Scratch& dir) {
  writeWhole(dir / "broken.exe", "not a program\n");
  return R"({"name":"broken","path":")" + forwardSlashes(dir / "broken.exe") + R"("})";
}

// A run with an error shows a notice from the icon; a click on it opens the
// log. What the shell sends on a click is posted here as the shell would:
// Wine's shell sends nothing when its balloon is clicked.
TEST(TrayE2e, ARunWithErrorsShowsANoticeAndItsClickOpensTheLog) {
  Scratch dir;
  const Adopted program(dir);
  const Opener opener(dir);
  WindowlessResident run(dir, adopting(dir, program) + "," + broken(dir), {opener.environment()});
  ASSERT_TRUE(run.waitFor("Staying resident for ")) << run.log();
  ASSERT_TRUE(run.waitFor("Notice shown: ")) << run.log();
  EXPECT_EQ(run.linesOf("Notice shown: ").front(),
            "Notice shown: startlets: 1 of 2 entries had errors");
  EXPECT_TRUE(waitUntil([] { return anyShown(L"tooltips_class32"); })) << "no balloon was shown";

  PostMessageW(run.window(), win32::kIconCallbackMessage, 0, MAKELPARAM(NIN_BALLOONUSERCLICK, 1));
  ASSERT_TRUE(run.waitFor("Opened ")) << run.log();
  EXPECT_EQ(run.linesOf("Notice clicked").size(), 1u) << run.log();
  EXPECT_EQ(run.linesOf("Opened ").front(), "Opened " + fullPath(dir / "main.log"));
  EXPECT_EQ(opener.files(1), std::vector<std::string>{escaped(fullPath(dir / "main.log"))});
}

TEST(TrayE2e, NotifyNeverShowsNoNotice) {
  Scratch dir;
  const Adopted program(dir);
  WindowlessResident run(dir,
                         R"({"notify":"never","settle":300,"entries":[)" + adopting(dir, program) +
                             "," + broken(dir) + "]}",
                         {}, true);
  ASSERT_TRUE(run.waitFor("Staying resident for ")) << run.log();
  // The first run's notice comes before the instance handles a command.
  ASSERT_TRUE(PostMessageW(run.window(), WM_COMMAND, menuCommandId(TrayCommand::putBack), 0));
  ASSERT_TRUE(run.waitFor("Put back ")) << run.log();
  EXPECT_TRUE(run.linesOf("Notice").empty()) << run.log();
}

// A windowless run without --stay that ends with errors shows its notice
// from an icon of its own, and ends when the notice is gone or was clicked
// (a click opens the log) with the run's exit status. Wine's shell reports
// neither, so the test posts what the shell would.
TEST(TrayE2e, AWindowlessRunWithErrorsShowsANoticeAndEndsWhenItIsGone) {
  const struct {
    UINT event;
    std::vector<std::string> then;  // the lines after the notice's
  } cases[] = {
      {NIN_BALLOONTIMEOUT, {}},
      {NIN_BALLOONUSERCLICK, {"Notice clicked", "Opened <log>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    Scratch dir;
    const Adopted program(dir);
    const Opener opener(dir);
    writeWhole(dir / "startlets.json",
               R"({"entries":[)" + adopting(dir, program) + "," + broken(dir) + "]}");
    DWORD pid = 0;
    OwnedHandle run = startProgram(startletswExe(), "", dir.path(),
                                   environmentBlock({opener.environment()}), "", "", &pid);
    HWND notice = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      notice = FindWindowW(win32::kNoticeWindowClass, nullptr);
      return notice != nullptr;
    })) << readWhole(dir / "main.log");
    EXPECT_TRUE(waitUntil([] { return anyShown(L"tooltips_class32"); })) << "no balloon shown";
    PostMessageW(notice, win32::kNoticeCallbackMessage, 0, MAKELPARAM(c.event, 1));
    ASSERT_EQ(WaitForSingleObject(run.get(), 20000), WAIT_OBJECT_0)
        << "the run did not end with its notice";
    DWORD status = 0;
    GetExitCodeProcess(run.get(), &status);
    EXPECT_EQ(status, 4u);
    const std::string log = readWhole(dir / "main.log");
    std::vector<std::string> expected = {"Notice shown: startlets: 1 of 2 entries had errors"};
    for (const std::string& line : c.then) {
      expected.push_back(line == "Opened <log>" ? "Opened " + fullPath(dir / "main.log") : line);
    }
    std::vector<std::string> got;
    for (const std::string& m : messages(log)) {
      if (m.rfind("Notice", 0) == 0 || m.rfind("Opened", 0) == 0) got.push_back(m);
    }
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected) << log;
    if (c.event == NIN_BALLOONUSERCLICK) {
      EXPECT_EQ(opener.files(1), std::vector<std::string>{escaped(fullPath(dir / "main.log"))});
    }
  }
}

// A run without errors shows no notice, nor does one with "notify":
// "never"; both end as soon as the run is done.
TEST(TrayE2e, AWindowlessRunShowsNoNoticeWithoutErrorsOrWithNotifyNever) {
  const struct {
    bool withError;
    std::string notify;  // the key and its value, or empty
    int status;
  } cases[] = {
      {false, "", 0},
      {true, R"("notify":"never",)", 4},
  };
  for (const auto& c : cases) {
    Scratch dir;
    const Adopted program(dir);
    writeWhole(dir / "startlets.json", "{" + c.notify + R"("entries":[)" + adopting(dir, program) +
                                           (c.withError ? "," + broken(dir) : "") + "]}");
    const Output run = runProgram(startletswExe(), {}, dir.path());
    EXPECT_EQ(run.status, c.status) << run.log;
    for (const std::string& m : messages(run.log)) {
      EXPECT_NE(m.rfind("Notice", 0), 0u) << m;
    }
  }
}

}  // namespace
}  // namespace startlets::e2e
