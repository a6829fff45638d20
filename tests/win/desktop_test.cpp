// The real Win32 desktop layer: process snapshot, window listing, files and
// environment.
#include <algorithm>
#include <chrono>
#include <optional>

#include "e2e_harness.hpp"
#include "startlets/desktop/process_snapshot.hpp"
#include "startlets/desktop/window_ops.hpp"
#include "startlets/win32/desktop_win32.hpp"
#include "startlets/win32/output_win32.hpp"
#include "startlets/win32/user32_bindings.hpp"

namespace startlets::e2e {
namespace {

// Gives each test a desktop layer of its own, bound to the real user32.dll, and a way to start a
// window fixture in another process. The layer is held in an optional because it can be built only
// from a table that has been bound, which happens in SetUp and not at construction.
class DesktopTest : public ::testing::Test {
 protected:
  // The binding is done here rather than in a constructor because ASSERT needs a function that
  // returns void. When it fails, GoogleTest does not run the test body, so desktop() is not
  // reached with real_ still empty.
  void SetUp() override {
    auto bound = win32::bindWindowFunctions("user32.dll");
    ASSERT_TRUE(bound.ok()) << bound.error().message;
    real_.emplace(bound.value());
  }
  win32::Win32Desktop& desktop() { return *real_; }
  // Starts the window fixture with `arguments`, recording in `record`, and
  // waits until it is ready; `pid` gets its process ID.
  OwnedHandle startFixture(const Scratch& dir, const std::string& arguments,
                           const std::string& record, DWORD& pid) {
    OwnedHandle fixture = startProgram(windowFixtureExe(),
                                       arguments + " --lifetime 20000 --record \"" + record + "\"",
                                       dir.path(), environmentBlock({}), "", "", &pid);
    // EXPECT, since a function that returns a value cannot use ASSERT. After a timeout the caller
    // still gets the handle and goes on, with the failure already recorded.
    EXPECT_TRUE(waitForLine(record, "ready")) << readWhole(record);
    return fixture;
  }

 private:
  std::optional<win32::Win32Desktop> real_;
};

TEST_F(DesktopTest, SnapshotIndexesRunningProcessesByExactName) {
  Scratch dir;
  // The tick count makes the name differ from that of other runs, so exactly the two processes
  // started below should carry it.
  const std::string name = "snap" + std::to_string(GetTickCount()) + ".exe";
  const std::string exe = dir.copyOf(windowFixtureExe(), name);
  DWORD first = 0, second = 0;
  OwnedHandle a =
      startProgram(exe, "--visible 0 --lifetime 20000 --record \"" + (dir / "a.txt") + "\"",
                   dir.path(), environmentBlock({}), "", "", &first);
  OwnedHandle b =
      startProgram(exe, "--visible 0 --lifetime 20000 --record \"" + (dir / "b.txt") + "\"",
                   dir.path(), environmentBlock({}), "", "", &second);
  ASSERT_TRUE(waitForLine(dir / "a.txt", "ready") && waitForLine(dir / "b.txt", "ready"));

  // The snapshot is taken only after both processes have reported ready; one taken earlier could
  // miss the second.
  auto map = BuildProcessMap(desktop());
  ASSERT_TRUE(map.ok()) << map.error().message;
  const ProcessMap::NodeList* nodes = map.value().findByName(name);
  ASSERT_NE(nodes, nullptr);
  ASSERT_EQ(nodes->size(), 2u);
  std::vector<std::uint32_t> pids{(*nodes)[0]->Proc.th32ProcessID, (*nodes)[1]->Proc.th32ProcessID};
  // Neither the order of the nodes nor that of the process IDs is fixed, so both lists are sorted
  // before they are compared.
  std::sort(pids.begin(), pids.end());
  std::vector<std::uint32_t> expected{first, second};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(pids, expected);
  // 568 is the size of PROCESSENTRY32W in a 64-bit build: 44 bytes up to the file name, 520 for
  // its 260 wide characters, and 4 of padding to reach a multiple of 8.
  EXPECT_EQ((*nodes)[0]->Proc.dwSize, 568u);
  EXPECT_EQ((*nodes)[0]->Proc.th32ParentProcessID, GetCurrentProcessId());
  std::string upper = name;
  upper[0] = 'S';
  // "Snap..." differs from the name only in its first letter. The lookup respects case and gives
  // null, not an empty list, when nothing matches.
  EXPECT_EQ(map.value().findByName(upper), nullptr);
  EXPECT_NE(map.value().findByName("win_tests.exe"), nullptr);
  TerminateProcess(a.get(), 0);
  TerminateProcess(b.get(), 0);
}

TEST_F(DesktopTest, ListsVisibleAndInvisibleTopLevelWindowsOfOneProcess) {
  Scratch dir;
  const std::string record = dir / "w.txt";
  DWORD pid = 0;
  OwnedHandle fixture = startFixture(dir, "--invisible 2", record, pid);
  win32::LocalClock clock;
  LogChannel quiet(clock, "", "", {});
  const auto windows = getProcessWindows(desktop(), quiet, pid);
  std::vector<std::string> visible, invisible;
  for (WindowHandle window : windows) {
    (isWindowVisible(desktop(), window) ? visible : invisible).push_back(std::to_string(window));
  }
  EXPECT_EQ(visible.size(), 2u);
  EXPECT_GE(invisible.size(), 2u);  // Wine adds a hidden input-method window
  // The counts alone would not notice two windows with their visibility exchanged. Each window
  // that the fixture recorded is therefore looked for in the list that matches its own state, with
  // handles compared as decimal text.
  for (const std::string& line : linesStartingWith(readWhole(record), "window ")) {
    std::istringstream fields(line);
    std::string word, handle;
    fields >> word >> handle;
    const auto& list = line.find("visible 1") != std::string::npos ? visible : invisible;
    EXPECT_NE(std::find(list.begin(), list.end(), handle), list.end()) << line;
  }
  // A process ID without windows gives an empty list rather than an error.
  EXPECT_TRUE(getProcessWindows(desktop(), quiet, 0xFFFFFFF0u).empty());
  TerminateProcess(fixture.get(), 0);
}

TEST_F(DesktopTest, FindsTheWindowsAtAPositionAndTheButtonThatAClickWouldReach) {
  Scratch dir;
  const std::string record = dir / "b.txt";
  DWORD pid = 0;
  OwnedHandle fixture = startFixture(dir, "--visible 1 --invisible 0 --button OK", record, pid);
  WindowHandle window = 0, button = 0;
  RECT buttonRect{};
  for (const std::string& line : linesStartingWith(readWhole(record), "button ")) {
    std::istringstream fields(line);
    std::string word;
    // `word` takes up the labels between the values. The line yields the button's handle, its
    // window's handle and the screen position of the button's upper left corner, in that order.
    fields >> word >> button >> word >> window >> word >> buttonRect.left >> buttonRect.top;
  }
  // The handle is still 0 when the record has no button line, and the checks below would then be
  // made against no window.
  ASSERT_NE(button, 0u) << readWhole(record);
  // 10 to the right of the button's corner and 5 below it, so a hit on the button must come back
  // as 10, 5 in the button's own coordinates.
  const ScreenPoint onButton{buttonRect.left + 10, buttonRect.top + 5};
  EXPECT_EQ(desktop().windowProcessId(window), pid);
  EXPECT_EQ(desktop().windowProcessId(button), pid);
  EXPECT_EQ(desktop().topLevelWindowAt(onButton), window);

  auto target = desktop().clickTargetAt(window, onButton);
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(target->window, button);
  EXPECT_EQ(target->clientX, 10);
  EXPECT_EQ(target->clientY, 5);
  // Beside the button, the window itself; the button sits at 20, 20 in it.
  target = desktop().clickTargetAt(window, {buttonRect.left - 8, buttonRect.top + 5});
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(target->window, window);
  // The point is 8 to the left of the button and 5 below its top: 20 - 8 = 12 and 20 + 5 = 25 in
  // the window's client area.
  EXPECT_EQ(target->clientX, 12);
  EXPECT_EQ(target->clientY, 25);
  // A disabled button does not take the click: the window under it does.
  EnableWindow(reinterpret_cast<HWND>(button), FALSE);
  // The same screen point as in the first query, now given relative to the window: 20 + 10 = 30
  // and 20 + 5 = 25.
  target = desktop().clickTargetAt(window, onButton);
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(target->window, window);
  EXPECT_EQ(target->clientX, 30);
  EXPECT_EQ(target->clientY, 25);
  // The title bar is not in the client area; window 1's outer corner is at 100, 50.
  EXPECT_FALSE(desktop().clickTargetAt(window, {110, 55}).has_value());

  desktop().setForegroundWindow(window);
  EXPECT_EQ(desktop().foregroundWindow(), window);
  TerminateProcess(fixture.get(), 0);
}

TEST_F(DesktopTest, ReadsTheCursorBackAndFailsToReadTheRectangleOfAWindowThatHasGone) {
  ASSERT_TRUE(desktop().setCursorPos(123, 234).ok());
  auto cursor = desktop().cursorPos();
  ASSERT_TRUE(cursor.ok()) << cursor.error().message;
  EXPECT_EQ(cursor.value().x, 123);
  EXPECT_EQ(cursor.value().y, 234);
  // The system keeps the cursor on the screen: read back, it is not where
  // it was sent.
  ASSERT_TRUE(desktop().setCursorPos(100000, 234).ok());
  cursor = desktop().cursorPos();
  ASSERT_TRUE(cursor.ok()) << cursor.error().message;
  EXPECT_LT(cursor.value().x, 100000);

  // A WS_POPUP window at 10, 20 that is 30 wide and 40 high. It is never shown, since its
  // rectangle can be read without that. Bottom is an edge and not a height, hence 20 + 40 = 60.
  const HWND window = CreateWindowExW(0, L"STATIC", L"gone", WS_POPUP, 10, 20, 30, 40, nullptr,
                                      nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  const auto handle = reinterpret_cast<WindowHandle>(window);
  auto rect = desktop().windowRect(handle);
  ASSERT_TRUE(rect.ok()) << rect.error().message;
  EXPECT_EQ(rect.value().Left, 10);
  EXPECT_EQ(rect.value().Bottom, 60);
  DestroyWindow(window);
  // `handle` is only a number and outlives the window. The call has to report a failure instead of
  // handing back the earlier rectangle.
  rect = desktop().windowRect(handle);
  ASSERT_FALSE(rect.ok());
  EXPECT_FALSE(rect.error().message.empty());
}

TEST_F(DesktopTest, ReadsIntegrityLevelsAndReportsRefusedWindowRequests) {
  Scratch dir;
  const std::string record = dir / "i.txt";
  DWORD pid = 0;
  OwnedHandle fixture = startFixture(dir, "", record, pid);
  const auto own = desktop().ownIntegrityLevel();
  ASSERT_TRUE(own.ok()) << own.error().message;
  const auto other = desktop().processIntegrityLevel(pid);
  ASSERT_TRUE(other.ok()) << other.error().message;
  EXPECT_EQ(other.value(), own.value());  // one level for every process under Wine
  // A process that does not exist: a failure, but not a refusal.
  const auto gone = desktop().processIntegrityLevel(0xFFFFFFF0u);
  ASSERT_FALSE(gone.ok());
  EXPECT_FALSE(gone.error().accessDenied) << gone.error().message;

  // Requests to a window that does not exist fail with the system's message.
  const WindowHandle none = 0x7FFF0000;
  // The expected text is taken from the system, so the comparison does not depend on the language
  // of its messages.
  const std::string invalid = win32::systemMessage(ERROR_INVALID_WINDOW_HANDLE);
  const Status shown = desktop().showWindow(none, kShowMinimize);
  ASSERT_FALSE(shown.ok());
  EXPECT_EQ(shown.error().message, invalid);
  const Status posted = desktop().postMessage(none, kCloseMessage, 0, 0);
  ASSERT_FALSE(posted.ok());
  EXPECT_EQ(posted.error().message, invalid);
  TerminateProcess(fixture.get(), 0);
}

TEST_F(DesktopTest, FilesAndEnvironment) {
  Scratch dir;
  writeWhole(dir / "f.txt", "abc");
  EXPECT_EQ(desktop().fileKind(dir / "f.txt"), FileKind::file);
  EXPECT_EQ(desktop().fileKind(dir.path()), FileKind::directory);
  EXPECT_EQ(desktop().fileKind(dir / "none"), FileKind::missing);
  EXPECT_TRUE(desktop().checkExists(forwardSlashes(dir.path())).ok());
  EXPECT_TRUE(desktop().checkExists(dir / "f.txt").ok());
  // The system's message alone: the callers name the operation and the path.
  auto missing = desktop().checkExists(dir / "none");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, win32::systemMessage(ERROR_FILE_NOT_FOUND));
  writeWhole(dir / "g.txt", "abc");
  // Two spellings of one path are the same file, while f.txt and g.txt are different files
  // although both hold "abc": neither the text of the path nor the content decides.
  EXPECT_TRUE(desktop().sameFile(dir / "f.txt", forwardSlashes(dir / "f.txt")));
  EXPECT_FALSE(desktop().sameFile(dir / "f.txt", dir / "g.txt"));
  EXPECT_FALSE(desktop().sameFile(dir / "f.txt", dir.path()));
  EXPECT_EQ(desktop().readFile(dir / "f.txt").value(), "abc");
  auto unreadable = desktop().readFile(dir / "none");
  ASSERT_FALSE(unreadable.ok());
  // The error also tells which step failed; for a missing file that is opening it, before anything
  // is read.
  EXPECT_EQ(unreadable.error().step, FileStep::open);
  EXPECT_EQ(unreadable.error().message, win32::systemMessage(ERROR_FILE_NOT_FOUND));

  // An empty value and no variable at all must stay distinct: the first is read as an empty
  // string, the second as nullopt. Passing nullptr removes the variable.
  SetEnvironmentVariableW(L"STARTLETS_TEST_EMPTY", L"");
  SetEnvironmentVariableW(L"STARTLETS_TEST_UNSET", nullptr);
  // Asked for in lower case although it was set in upper case, because Windows ignores case in the
  // names of environment variables.
  EXPECT_EQ(desktop().getenv("startlets_test_empty"), std::optional<std::string>(""));
  EXPECT_EQ(desktop().getenv("STARTLETS_TEST_UNSET"), std::nullopt);
  // Long enough to show a value cut off by a short buffer; all 5000 characters must come back.
  SetEnvironmentVariableW(L"STARTLETS_TEST_LONG", widen(std::string(5000, 'v')).c_str());
  EXPECT_EQ(desktop().getenv("STARTLETS_TEST_LONG"),
            std::optional<std::string>(std::string(5000, 'v')));

  const auto begin = std::chrono::steady_clock::now();
  desktop().sleepMilliseconds(0);
  // A negative time must return at once. Passed on as an unsigned 32-bit number, -5000 would
  // become 4294962296 milliseconds, a wait of more than 49 days.
  desktop().sleepMilliseconds(-5000);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace startlets::e2e
