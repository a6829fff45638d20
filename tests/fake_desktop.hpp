// An in-memory desktop for native tests: processes, windows, files and an
// environment that a test sets up, and a journal of every call that would
// have reached the system. Thread-safe, because runners share it.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "startlets/launch/exe_search.hpp"
#include "startlets/log/log_channel.hpp"
#include "startlets/platform/desktop.hpp"
#include "startlets/text/format.hpp"

namespace startlets::testing {

inline ProcessEntry32W processEntry(std::uint32_t pid, std::uint32_t parent,
                                    std::u16string_view name) {
  ProcessEntry32W entry{};
  entry.dwSize = sizeof entry;
  entry.th32ProcessID = pid;
  entry.th32ParentProcessID = parent;
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 260), entry.szExeFile);
  return entry;
}

struct FakeWindow {
  WindowHandle handle;
  std::uint32_t owner;
  bool visible;
  Rect rect;  // outer rectangle, in screen coordinates
  std::string title = "";
  std::string className = "";
  std::int64_t appearsAt = 0;  // fake milliseconds: listed from then on
  bool minimized = false;
  // A child window of `parent` (not listed among the top-level windows);
  // 0: a top-level window.
  WindowHandle parent = 0;
  bool enabled = true;
  bool topmost = false;  // stays over the others, the foreground window too
  Rect client{};         // client area in screen coordinates; empty: the whole rect
  // ---- placement and listings ----
  bool maximized = false;
  // Widths of the invisible borders around the visible frame (as Left, Top,
  // Right, Bottom); nullopt: the window manager does not tell the frame.
  std::optional<Rect> invisibleBorders = std::nullopt;
  Rect normalRect = {};  // the normal rectangle while minimised or maximised
  bool hung = false;     // does not answer messages
  WindowHandle ownerWindow = 0;
  // The smallest outer size the program lets the window take (0: none).
  std::int32_t minWidth = 0;
  std::int32_t minHeight = 0;
};

class FakeDesktop : public Desktop {
 public:
  // ---- set-up (before runners start) ----
  std::vector<ProcessEntry32W> processes;
  std::vector<FakeWindow> windows;
  std::map<std::string, FileKind> files;  // exact paths as the program asks for them
  std::map<std::string, std::string> fileContents;
  std::vector<std::string> env;  // "NAME=value"
  std::string currentDirectory = "C:\\current";
  bool snapshotFails = false;
  // The foreground window; SetForegroundWindow changes it unless the system
  // refuses, as a real desktop does for a program that is not in front.
  WindowHandle foreground = 0;
  bool foregroundLocked = false;
  // Windows whose minimise and close requests (and posted messages) fail.
  std::set<WindowHandle> refusingWindows;
  // Windows whose rectangle cannot be read (gone since they were listed).
  std::set<WindowHandle> vanishedWindows;
  // The mouse: where the cursor is, and what moving or reading it fails
  // with (non-empty: every call fails, as on a locked desktop).
  ScreenPoint cursor{};
  std::string cursorMoveFailure;
  std::string cursorReadFailure;
  // Two runners clicking at once: the first button press waits, before it
  // returns, until another runner moves the cursor or waits for the mouse.
  // A click that does not hold the mouse until its release then has its
  // cursor moved by the other; one that holds it makes the other wait.
  bool clicksMeet = false;
  // Integrity levels: every process has startlets' own unless given here.
  std::uint32_t ownIntegrityLevelValue = 0x2000;
  std::map<std::uint32_t, std::uint32_t> integrityLevels;
  std::set<std::uint32_t> integrityDenied;  // reading the level is refused

  int snapshotsBeforeFailure = -1;  // fail from this snapshot on (-1: never)
  std::string startFailure;         // non-empty: every start fails with it
  std::uint32_t nextPid = 5000;
  // Processes that a start adds to the list (name), e.g. a tray helper.
  std::u16string startedProcessName = u"started.exe";
  // The computer's name; non-empty `computerNameFailure`: reading it fails.
  std::string computer = "Desk-01";
  std::string computerNameFailure;
  // ---- placement and listings ----
  std::vector<MonitorInfo> monitorList = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true, 96}};
  std::string placementRefusal;  // non-empty: SetWindowPlacement fails with it
  std::string moveRefusal;       // non-empty: SetWindowPos fails with it
  std::string monitorsFailure;   // non-empty: reading the monitors fails with it
  // Moves are carried out at the next sleep, as a window's owner handles
  // them when it next reads its messages, and a show command that comes
  // while a move is still to be carried out is lost (as Wine loses a
  // maximise right after a move).
  bool lateMoves = false;
  std::map<std::uint32_t, std::string> imagePaths, commandLines;
  std::vector<WindowHandle> shellWindowList;
  // The folders that the shell's file-manager windows show.
  std::map<WindowHandle, std::string> folderWindows;
  std::map<WindowHandle, std::string> shellFolderWindows() override { return folderWindows; }
  std::uint32_t ownPid = 1;

  // ---- journal ----
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }
  std::vector<ProcessLaunch> launches() {
    std::lock_guard<std::mutex> guard(lock_);
    return launches_;
  }
  // The latest time any thread has reached: how long a run took.
  std::int64_t latestTime() {
    std::lock_guard<std::mutex> guard(lock_);
    return latestTimeLocked();
  }
  // Process lists taken, and owners asked for one window at a time.
  int snapshots() {
    std::lock_guard<std::mutex> guard(lock_);
    return snapshots_;
  }
  int ownerQueries() {
    std::lock_guard<std::mutex> guard(lock_);
    return ownerQueries_;
  }
  // Where each button event pressed or released: at the cursor, as the
  // system does (the event's own coordinates are ignored).
  struct ButtonEvent {
    std::uint32_t flags;
    ScreenPoint at;
    bool operator==(const ButtonEvent& other) const {
      return flags == other.flags && at.x == other.at.x && at.y == other.at.y;
    }
    friend void PrintTo(const ButtonEvent& event, std::ostream* out) {
      *out << (event.flags == kLeftButtonDown ? "down"
               : event.flags == kLeftButtonUp ? "up"
                                              : "?")
           << " at " << event.at.x << ", " << event.at.y;
    }
  };
  std::vector<ButtonEvent> buttonEvents() {
    std::lock_guard<std::mutex> guard(lock_);
    return buttonEvents_;
  }
  // Whether the left button is down now.
  bool buttonHeld() {
    std::lock_guard<std::mutex> guard(lock_);
    return buttonHeld_;
  }
  // Whether the meeting of clicksMeet gave up waiting for the other runner.
  bool clicksMissedEachOther() {
    std::lock_guard<std::mutex> guard(lock_);
    return meetingMissed_;
  }
  // The user's hand on the mouse: the cursor goes there, the program makes
  // no call for it.
  void moveCursorByHand(ScreenPoint point) {
    std::lock_guard<std::mutex> guard(lock_);
    cursor = point;
  }
  // From now on reading the cursor fails with `message`.
  void failCursorReads(std::string message) {
    std::lock_guard<std::mutex> guard(lock_);
    cursorReadFailure = std::move(message);
  }
  // Runs `change` on the windows under the lock, e.g. to restore one.
  template <class Change>
  void changeWindows(Change change) {
    std::lock_guard<std::mutex> guard(lock_);
    change(windows);
  }
  // Called with the sleeping thread's time after every sleep (under no
  // lock), so a test can make things happen at given times.
  std::function<void(std::int64_t now)> onSleep;
  std::map<std::uint32_t, std::uint64_t> creationTimes;

  // ---- System ----
  std::optional<std::string> getenv(const std::string& name) override {
    std::lock_guard<std::mutex> guard(lock_);
    std::optional<std::string> found;
    for (const std::string& item : env) {
      const auto cut = item.find('=', 1);
      if (cut != std::string::npos && sameNameIgnoringCase(item.substr(0, cut), name)) {
        found = item.substr(cut + 1);
      }
    }
    return found;
  }
  std::vector<std::string> environment() override {
    std::lock_guard<std::mutex> guard(lock_);
    return env;
  }
  FileKind fileKind(const std::string& path) override {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = files.find(path);
    return it == files.end() ? FileKind::missing : it->second;
  }
  bool sameFile(const std::string& a, const std::string& b) override {
    // Test paths name the same file when they agree after dropping a ".\".
    auto strip = [](std::string p) { return p.rfind(".\\", 0) == 0 ? p.substr(2) : p; };
    return strip(a) == strip(b) || sameFileAliases.count({a, b}) || sameFileAliases.count({b, a});
  }
  std::set<std::pair<std::string, std::string>> sameFileAliases;
  // An absolute path as it is; any other joined to the current directory.
  Result<std::string> fullPath(const std::string& path) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (path == ".") return currentDirectory;
    if (isAbsoluteWindowsPath(path)) return path;
    return currentDirectory + "\\" + path;
  }
  // Missing files fail with the system's message, as the real desktop gives it.
  static constexpr const char* kNotFound = "The system cannot find the file specified.";
  static constexpr const char* kNoAssociation =
      "No application is associated with the specified file for this operation.";
  Status checkExists(const std::string& path) override {
    if (fileKind(path) == FileKind::missing) return Error{kNotFound};
    return Ok();
  }
  Result<std::string, FileError> readFile(const std::string& path) override {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = fileContents.find(path);
    if (it == fileContents.end()) return FileError{FileStep::open, kNotFound};
    return it->second;
  }
  // The day of the week (0 Sunday) and the power source that the system
  // reports.
  int weekday = 3;
  PowerSource power = PowerSource::ac;
  int localWeekday() override { return weekday; }
  PowerSource powerSource() override { return power; }
  Result<std::string> computerName() override {
    std::lock_guard<std::mutex> guard(lock_);
    if (!computerNameFailure.empty()) return Error{computerNameFailure};
    return computer;
  }

  // Documents opened, in order; `openFailure`, when set, is the error of
  // every open.
  std::vector<std::string> openedDocuments;
  std::string openFailure;
  Status openDocument(const std::string& path) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (!openFailure.empty()) return Error{openFailure};
    openedDocuments.push_back(path);
    return Ok();
  }

  // Programs by association key (".txt", "https"); a key not listed has
  // none, with `kNoAssociation`.
  std::map<std::string, std::string> associations;
  Result<std::string> associatedProgram(const std::string& key) override {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = associations.find(key);
    if (it == associations.end()) return Error{kNoAssociation};
    return it->second;
  }
  // What the shell opened, in order. Opening starts a process named
  // `startedProcessName`, unless `shellHandsOver`: the program that opens it
  // runs already and takes the request, so no process is started.
  // `shellOpenFailure`, when set, is the error of every open.
  std::vector<ShellOpenRequest> shellOpened;
  bool shellHandsOver = false;
  std::string shellOpenFailure;
  Result<std::optional<std::uint32_t>> shellOpen(const ShellOpenRequest& request) override {
    std::lock_guard<std::mutex> guard(lock_);
    shellOpened.push_back(request);
    if (!shellOpenFailure.empty()) return Error{shellOpenFailure};
    if (shellHandsOver) {
      calls_.push_back(concat("ShellExecuteEx ", request.file, " -> none"));
      return std::optional<std::uint32_t>();
    }
    const std::uint32_t pid = nextPid++;
    calls_.push_back(concat("ShellExecuteEx ", request.file, " -> ", pid));
    processes.push_back(processEntry(pid, 1, startedProcessName));
    return std::optional<std::uint32_t>(pid);
  }
  // Hosts that take TCP connections, as "name:port", and the fake time
  // from which they do; any other refuses with `kRefused`. Each attempt is
  // recorded as "connect <name>:<port>" and takes no time.
  std::map<std::string, std::int64_t> hostsUpAt;
  static constexpr const char* kRefused =
      "No connection could be made because the target "
      "machine actively refused it.";
  Status tcpConnects(const std::string& host, std::uint16_t port, std::int64_t) override {
    std::lock_guard<std::mutex> guard(lock_);
    const std::string address = concat(host, ":", port);
    calls_.push_back("connect " + address);
    const auto up = hostsUpAt.find(address);
    if (up == hostsUpAt.end() || up->second > nowLocked()) return Error{kRefused};
    return Ok();
  }

  // ---- shortcuts ----
  // Shortcut files by exact path; a path not listed fails with `kNotFound`,
  // one listed in shortcutFailures with its message.
  std::map<std::string, ShortcutTarget> shortcuts;
  std::map<std::string, std::string> shortcutFailures;
  Result<ShortcutTarget> resolveShortcut(const std::string& path) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (auto failure = shortcutFailures.find(path); failure != shortcutFailures.end()) {
      return Error{failure->second};
    }
    auto it = shortcuts.find(path);
    if (it == shortcuts.end()) return Error{kNotFound};
    return it->second;
  }

  // ---- Desktop ----
  Result<std::vector<ProcessEntry32W>> processList() override {
    std::lock_guard<std::mutex> guard(lock_);
    ++snapshots_;
    if (snapshotFails || (snapshotsBeforeFailure >= 0 && snapshots_ > snapshotsBeforeFailure)) {
      return Error{"CreateToolhelp32Snapshot: Access is denied."};
    }
    return processes;
  }
  std::vector<TopLevelWindow> topLevelWindows() override {
    std::lock_guard<std::mutex> guard(lock_);
    const std::int64_t now = nowLocked();
    std::vector<TopLevelWindow> out;
    for (const FakeWindow& w : windows) {
      if (w.parent == 0 && w.appearsAt <= now) out.push_back({w.handle, w.owner});
    }
    return out;
  }
  std::vector<WindowHandle> topLevelWindowHandles() override {
    std::vector<WindowHandle> out;
    for (const TopLevelWindow& w : topLevelWindows()) out.push_back(w.handle);
    return out;
  }
  bool isWindowVisible(WindowHandle window) override {
    std::lock_guard<std::mutex> guard(lock_);
    for (const FakeWindow& w : windows) {
      if (w.handle == window) return w.visible;
    }
    return false;
  }
  Status showWindow(WindowHandle window, int command) override {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(concat("ShowWindow ", window, " ", command));
    if (refusingWindows.count(window)) return Error{kAccessDenied};
    for (FakeWindow& w : windows) {
      if (w.handle == window && !pendingMoves_.count(window)) show(w, command);
    }
    return Ok();
  }
  std::string windowTitle(WindowHandle window) override {
    std::lock_guard<std::mutex> guard(lock_);
    for (const FakeWindow& w : windows) {
      if (w.handle == window) return w.title;
    }
    return "";
  }
  std::string windowClass(WindowHandle window) override {
    std::lock_guard<std::mutex> guard(lock_);
    for (const FakeWindow& w : windows) {
      if (w.handle == window) return w.className;
    }
    return "";
  }
  bool isWindowMinimized(WindowHandle window) override {
    std::lock_guard<std::mutex> guard(lock_);
    for (const FakeWindow& w : windows) {
      if (w.handle == window) return w.minimized;
    }
    return false;
  }
  std::optional<std::uint64_t> processCreationTime(std::uint32_t pid) override {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = creationTimes.find(pid);
    if (it == creationTimes.end()) return std::nullopt;
    return it->second;
  }
  // Sleeping is what moves the fake clock: see "time" below.
  std::int64_t steadyMilliseconds() override {
    std::lock_guard<std::mutex> guard(lock_);
    return nowLocked();
  }
  // Recorded as "PostMessageA <window> <message>", with " <wparam>
  // <lparam>" when either is not zero.
  Status postMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                     std::intptr_t lparam) override {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(concat("PostMessageA ", window, " ", message,
                            wparam || lparam ? concat(" ", wparam, " ", lparam) : std::string()));
    if (refusingWindows.count(window)) return Error{kAccessDenied};
    return Ok();
  }
  Result<Rect> windowRect(WindowHandle window) override {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(concat("GetWindowRect ", window));
    const FakeWindow* w = find(window);
    if (!w || vanishedWindows.count(window)) return Error{kInvalidWindow};
    return w->rect;
  }
  void setForegroundWindow(WindowHandle window) override {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(concat("SetForegroundWindow ", window));
    if (!foregroundLocked) foreground = window;
  }
  WindowHandle foregroundWindow() override {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back("GetForegroundWindow");
    return foreground;
  }
  // Windows are stacked topmost ones first, then the foreground window,
  // then the others in list order.
  WindowHandle topLevelWindowAt(ScreenPoint point) override {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(concat("WindowFromPoint ", point.x, " ", point.y));
    const std::int64_t now = nowLocked();
    auto under = [&](const FakeWindow& w) {
      return w.parent == 0 && w.visible && w.appearsAt <= now && contains(w.rect, point);
    };
    for (const FakeWindow& w : windows) {
      if (w.topmost && under(w)) return w.handle;
    }
    for (const FakeWindow& w : windows) {
      if (w.handle == foreground && under(w)) return w.handle;
    }
    for (const FakeWindow& w : windows) {
      if (under(w)) return w.handle;
    }
    return 0;
  }
  std::optional<ClickTarget> clickTargetAt(WindowHandle window, ScreenPoint point) override {
    std::lock_guard<std::mutex> guard(lock_);
    const FakeWindow* current = find(window);
    if (current == nullptr || !contains(clientOf(*current), point)) return std::nullopt;
    for (bool deeper = true; deeper;) {
      deeper = false;
      for (const FakeWindow& w : windows) {
        if (w.parent == current->handle && w.visible && w.enabled && contains(w.rect, point)) {
          current = &w;
          deeper = true;
          break;
        }
      }
    }
    const Rect client = clientOf(*current);
    return ClickTarget{current->handle, point.x - client.Left, point.y - client.Top};
  }
  std::uint32_t windowProcessId(WindowHandle window) override {
    std::lock_guard<std::mutex> guard(lock_);
    ++ownerQueries_;
    const FakeWindow* w = find(window);
    return w ? w->owner : 0;
  }
  Result<std::uint32_t, IntegrityLevelError> processIntegrityLevel(std::uint32_t pid) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (integrityDenied.count(pid)) return IntegrityLevelError{true, kAccessDenied};
    const auto level = integrityLevels.find(pid);
    return level == integrityLevels.end() ? ownIntegrityLevelValue : level->second;
  }
  Result<std::uint32_t, IntegrityLevelError> ownIntegrityLevel() override {
    std::lock_guard<std::mutex> guard(lock_);
    return ownIntegrityLevelValue;
  }
  // One runner at a time; a runner that asks while another holds it waits.
  std::unique_lock<std::mutex> holdMouse() override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      ++mouseWaiters_;
    }
    mouseAsked_.notify_all();
    std::unique_lock<std::mutex> held(mouse_);
    std::lock_guard<std::mutex> guard(lock_);
    --mouseWaiters_;
    return held;
  }
  // The system keeps the cursor on the screen: a position beyond the
  // monitors' bounding rectangle puts it at the nearest edge.
  Status setCursorPos(std::int32_t x, std::int32_t y) override {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(concat("SetCursorPos ", x, " ", y));
    if (!cursorMoveFailure.empty()) return Error{cursorMoveFailure};
    ScreenPoint point{x, y};
    if (!monitorList.empty()) {
      Rect screen = monitorList.front().area;
      for (const MonitorInfo& m : monitorList) {
        screen = {std::min(screen.Left, m.area.Left), std::min(screen.Top, m.area.Top),
                  std::max(screen.Right, m.area.Right), std::max(screen.Bottom, m.area.Bottom)};
      }
      point = {std::clamp(x, screen.Left, screen.Right - 1),
               std::clamp(y, screen.Top, screen.Bottom - 1)};
    }
    cursor = point;
    ++cursorMoves_;
    mouseAsked_.notify_all();
    return Ok();
  }
  Result<ScreenPoint> cursorPos() override {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back("GetCursorPos");
    if (!cursorReadFailure.empty()) return Error{cursorReadFailure};
    return cursor;
  }
  void mouseEvent(std::uint32_t flags, std::int32_t dx, std::int32_t dy) override {
    std::unique_lock<std::mutex> guard(lock_);
    calls_.push_back(concat("mouse_event ", flags, " ", dx, " ", dy));
    buttonEvents_.push_back({flags, cursor});
    if (flags & kLeftButtonDown) buttonHeld_ = true;
    if (flags & kLeftButtonUp) buttonHeld_ = false;
    if (clicksMeet && (flags & kLeftButtonDown) && !met_) {
      met_ = true;
      const int moves = cursorMoves_;
      // Bounded, so that a runner that never comes fails the test instead
      // of hanging it.
      meetingMissed_ = !mouseAsked_.wait_for(guard, std::chrono::seconds(30), [&] {
        return cursorMoves_ > moves || mouseWaiters_ > 0;
      });
    }
  }
  void sleepMilliseconds(std::int64_t milliseconds) override {
    std::int64_t now;
    {
      std::lock_guard<std::mutex> guard(lock_);
      calls_.push_back(concat("Sleep ", milliseconds));
      std::int64_t& own = ownTimeLocked();
      // The test's thread goes on from where the threads it joined ended.
      if (threadSerial() == ownerThread_) own = latestTimeLocked();
      if (milliseconds > 0) own += milliseconds;
      now = own;
      for (const auto& [handle, outer] : pendingMoves_) {
        if (FakeWindow* w = find(handle)) move(*w, outer);
      }
      pendingMoves_.clear();
    }
    if (onSleep) onSleep(now);
  }
  // ---- placement and listings ----
  Result<std::vector<MonitorInfo>> monitors() override {
    std::lock_guard<std::mutex> guard(lock_);
    if (!monitorsFailure.empty()) return Error{monitorsFailure};
    return monitorList;
  }
  std::optional<Rect> visibleFrame(WindowHandle window) override {
    std::lock_guard<std::mutex> guard(lock_);
    const FakeWindow* w = find(window);
    if (!w || !w->invisibleBorders) return std::nullopt;
    const Rect& b = *w->invisibleBorders;
    return Rect{w->rect.Left + b.Left, w->rect.Top + b.Top, w->rect.Right - b.Right,
                w->rect.Bottom - b.Bottom};
  }
  Result<WindowPlacement> windowPlacement(WindowHandle window) override {
    std::lock_guard<std::mutex> guard(lock_);
    const FakeWindow* w = find(window);
    if (!w) return Error{concat("GetWindowPlacement: ", kInvalidHandle)};
    if (w->minimized) return WindowPlacement{WindowShow::minimized, w->normalRect};
    if (w->maximized) return WindowPlacement{WindowShow::maximized, w->normalRect};
    return WindowPlacement{WindowShow::normal, w->rect};
  }
  Status setWindowPlacement(WindowHandle window, const Rect& normal, int showCommand) override {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(
        concat("SetWindowPlacement ", window, " ", rectText(normal), " ", showCommand));
    if (!placementRefusal.empty()) return Error{placementRefusal};
    FakeWindow* w = find(window);
    if (!w) return Error{concat("SetWindowPlacement: ", kInvalidHandle)};
    if (w->minimized || w->maximized) {
      w->normalRect = sized(*w, normal);
    } else {
      w->rect = sized(*w, normal);
    }
    show(*w, showCommand);
    return Ok();
  }
  Status moveWindow(WindowHandle window, const Rect& outer) override {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(concat("SetWindowPos ", window, " ", rectText(outer)));
    if (!moveRefusal.empty()) return Error{moveRefusal};
    FakeWindow* w = find(window);
    if (!w) return Error{concat("SetWindowPos: ", kInvalidHandle)};
    if (lateMoves) {
      pendingMoves_[window] = outer;
    } else {
      move(*w, outer);
    }
    return Ok();
  }
  bool isWindowResponding(WindowHandle window, std::int64_t) override {
    std::lock_guard<std::mutex> guard(lock_);
    const FakeWindow* w = find(window);
    return w && !w->hung;
  }
  WindowHandle ownerWindow(WindowHandle window) override {
    std::lock_guard<std::mutex> guard(lock_);
    const FakeWindow* w = find(window);
    return w ? w->ownerWindow : 0;
  }
  std::optional<std::string> processImagePath(std::uint32_t pid) override {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = imagePaths.find(pid);
    if (it == imagePaths.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> processCommandLine(std::uint32_t pid) override {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = commandLines.find(pid);
    if (it == commandLines.end()) return std::nullopt;
    return it->second;
  }
  std::vector<WindowHandle> shellWindows() override {
    std::lock_guard<std::mutex> guard(lock_);
    return shellWindowList;
  }
  std::uint32_t currentProcessId() override { return ownPid; }
  static std::string rectText(const Rect& r) {
    return concat(r.Left, " ", r.Top, " ", r.Right, " ", r.Bottom);
  }
  // ---- end of placement and listings ----

  // ---- packaged apps ----
  // Non-empty: the system has no packaged apps, for this reason.
  std::string noPackagedApps;
  // The app ID of each packaged app's process.
  std::map<std::uint32_t, std::string> appIds;
  // The name of the process that an activation adds to the list.
  std::u16string activatedProcessName = u"app.exe";
  Status canActivateApps() override {
    if (!noPackagedApps.empty()) return Error{noPackagedApps};
    return Ok();
  }
  Result<std::uint32_t> activateApp(const std::string& appId,
                                    const std::string& arguments) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (!noPackagedApps.empty())
      return Error{concat("ActivateApplication ", appId, ": ", noPackagedApps)};
    const std::uint32_t pid = nextPid++;
    calls_.push_back(concat("ActivateApplication ", appId, " '", arguments, "' -> ", pid));
    processes.push_back(processEntry(pid, 1, activatedProcessName));
    appIds[pid] = appId;
    return pid;
  }
  std::optional<std::string> processAppId(std::uint32_t pid) override {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = appIds.find(pid);
    if (it == appIds.end()) return std::nullopt;
    return it->second;
  }

  Result<std::uint32_t> startProcess(const ProcessLaunch& launch) override {
    std::lock_guard<std::mutex> guard(lock_);
    launches_.push_back(launch);
    if (!startFailure.empty())
      return Error{concat("CreateProcess ", launch.program, ": ", startFailure)};
    const std::uint32_t pid = nextPid++;
    calls_.push_back(concat("CreateProcess ", launch.program, " -> ", pid));
    processes.push_back(processEntry(pid, 1, startedProcessName));
    return pid;
  }

 private:
  static constexpr const char* kAccessDenied = "Access is denied.";
  static constexpr const char* kInvalidHandle = "Invalid window handle.";
  // The rectangle grown to the window's smallest size, from its top-left
  // corner, as the system lets the program limit it.
  static Rect sized(const FakeWindow& w, Rect r) {
    r.Right = std::max(r.Right, r.Left + w.minWidth);
    r.Bottom = std::max(r.Bottom, r.Top + w.minHeight);
    return r;
  }
  // A move as the system carries it out: the window's rectangle, in
  // whatever state it is in.
  static void move(FakeWindow& w, const Rect& outer) { w.rect = sized(w, outer); }
  static constexpr const char* kInvalidWindow = "Invalid window handle.";
  static bool contains(const Rect& rect, ScreenPoint point) {
    return point.x >= rect.Left && point.x < rect.Right && point.y >= rect.Top &&
           point.y < rect.Bottom;
  }
  static Rect clientOf(const FakeWindow& window) {
    const Rect& c = window.client;
    return c.Left == c.Right || c.Top == c.Bottom ? window.rect : c;
  }
  // Call with the lock held.
  const FakeWindow* find(WindowHandle window) const {
    for (const FakeWindow& w : windows) {
      if (w.handle == window) return &w;
    }
    return nullptr;
  }
  static bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) ==
             std::tolower(static_cast<unsigned char>(y));
    });
  }
  FakeWindow* find(WindowHandle window) {
    for (FakeWindow& w : windows) {
      if (w.handle == window) return &w;
    }
    return nullptr;
  }
  // A show command as the system carries it out: minimise (6, 7), maximise
  // over the work area of the monitor that holds the normal rectangle's
  // centre (3), restore (1, 4, 9).
  void show(FakeWindow& w, int command) {
    const bool wasNormal = !w.minimized && !w.maximized;
    if (wasNormal && command != 1 && command != 4 && command != 9) w.normalRect = w.rect;
    if (command == 6 || command == 7) {
      w.minimized = true;
    } else if (command == 3) {
      w.minimized = false;
      w.maximized = true;
      const std::int64_t x = (std::int64_t{w.normalRect.Left} + w.normalRect.Right) / 2;
      const std::int64_t y = (std::int64_t{w.normalRect.Top} + w.normalRect.Bottom) / 2;
      const MonitorInfo* chosen = monitorList.empty() ? nullptr : &monitorList.front();
      for (const MonitorInfo& m : monitorList) {
        if (x >= m.area.Left && x < m.area.Right && y >= m.area.Top && y < m.area.Bottom) {
          chosen = &m;
          break;
        }
      }
      if (chosen) w.rect = chosen->workArea;
    } else if ((command == 1 || command == 9 || command == 4) && !wasNormal) {
      w.minimized = false;
      w.maximized = false;
      w.rect = w.normalRect;
    }
  }

  std::mutex lock_;
  std::map<WindowHandle, Rect> pendingMoves_;  // lateMoves: carried out at the next sleep
  std::mutex mouse_;                           // held through a click (holdMouse)
  std::condition_variable mouseAsked_;
  int mouseWaiters_ = 0;
  int cursorMoves_ = 0;
  bool met_ = false, meetingMissed_ = false;
  bool buttonHeld_ = false;
  std::vector<ButtonEvent> buttonEvents_;
  std::vector<std::string> calls_;
  std::vector<ProcessLaunch> launches_;

  // ---- time ----
  // Each thread keeps its own time, which only its own sleeps move: runners
  // that wait in parallel take as long as the longest of their waits, not
  // the sum of them, as on a real clock. A thread starts, at its first call,
  // at the time of the thread that made the fake (the test's thread, which
  // runs the driver): the runners start at the driver's time, as the driver
  // does not sleep while they run. The test's thread reads the latest time
  // of any thread: the driver reads the clock before it starts its runners
  // and after it joined them (in between only to mark the entries that do
  // not run, a time that no line shows and no runner waits for). A runner
  // that waited for other entries brings its time up to when they got ready
  // itself (waitForTurn); waiting for the mouse takes no time. Sleeping
  // takes no real time, so which of two threads gets somewhere first is
  // not decided by their times: a test compares times, not such orders.
  // One fake serves one run of the driver: the runners of a second run
  // would start at the first run's beginning.
  //
  // A number of its own for each thread, never reused (thread IDs are).
  static std::uint64_t threadSerial() {
    static std::atomic<std::uint64_t> next{0};
    thread_local const std::uint64_t serial = next++;
    return serial;
  }
  const std::uint64_t ownerThread_ = threadSerial();
  std::map<std::uint64_t, std::int64_t> threadTimes_;
  // The calling thread's own time. Call with the lock held.
  std::int64_t& ownTimeLocked() {
    const std::uint64_t serial = threadSerial();
    if (const auto known = threadTimes_.find(serial); known != threadTimes_.end()) {
      return known->second;
    }
    const std::int64_t start = threadTimes_[ownerThread_];
    return threadTimes_[serial] = start;
  }
  std::int64_t latestTimeLocked() const {
    std::int64_t latest = 0;
    for (const auto& [serial, time] : threadTimes_) latest = std::max(latest, time);
    return latest;
  }
  // What the calling thread's clock reads. Call with the lock held.
  std::int64_t nowLocked() {
    return threadSerial() == ownerThread_ ? latestTimeLocked() : ownTimeLocked();
  }
  int snapshots_ = 0;
  int ownerQueries_ = 0;
};

// Collects written lines in memory.
class MemorySink : public LogSink {
 public:
  bool refuse = false;
  bool write(std::string_view bytes) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (refuse) return false;
    text_.append(bytes);
    ++writes_;
    return true;
  }
  std::string text() {
    std::lock_guard<std::mutex> guard(lock_);
    return text_;
  }
  int writes() {
    std::lock_guard<std::mutex> guard(lock_);
    return writes_;
  }
  void clear() {
    std::lock_guard<std::mutex> guard(lock_);
    text_.clear();
  }

 private:
  std::mutex lock_;
  std::string text_;
  int writes_ = 0;
};

// Always 14:03:07.125043.
class FixedClock : public Clock {
 public:
  TimeOfDay now() override { return TimeOfDay{14, 3, 7, 125043}; }
};

}  // namespace startlets::testing
