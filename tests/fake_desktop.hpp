// An in-memory desktop for native tests: processes, windows, files and an
// environment that a test sets up, and a journal of every call that would
// have reached the system. Thread-safe, because runners share it.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "startlets/log/log_channel.hpp"
#include "startlets/platform.hpp"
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
  Rect rect;
  std::string title = "";
  std::string className = "";
  std::int64_t appearsAt = 0;  // fake milliseconds: listed from then on
  bool minimized = false;
};

class FakeDesktop : public Desktop {
 public:
  // ---- set-up (before runners start) ----
  std::vector<ProcessEntry32W> processes;
  std::vector<FakeWindow> windows;
  std::map<std::string, FileKind> files;  // exact paths as the program asks for them
  std::map<std::string, std::string> fileContents;
  std::vector<std::string> env;  // "NAME=value"
  bool snapshotFails = false;
  int snapshotsBeforeFailure = -1;  // fail from this snapshot on (-1: never)
  std::string startFailure;         // non-empty: every start fails with it
  std::uint32_t nextPid = 5000;
  // Processes that a start adds to the list (name), e.g. a tray helper.
  std::u16string startedProcessName = u"started.exe";

  // ---- journal ----
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }
  std::vector<ProcessLaunch> launches() {
    std::lock_guard<std::mutex> guard(lock_);
    return launches_;
  }
  std::int64_t totalSleep() {
    std::lock_guard<std::mutex> guard(lock_);
    return totalSleep_;
  }
  // Runs `change` on the windows under the lock, e.g. to restore one.
  template <class Change>
  void changeWindows(Change change) {
    std::lock_guard<std::mutex> guard(lock_);
    change(windows);
  }
  // Called with the fake time after every sleep (under no lock), so a test
  // can make things happen at given times.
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
  // Missing files fail with the system's message, as the real desktop gives it.
  static constexpr const char* kNotFound = "The system cannot find the file specified.";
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
    std::vector<TopLevelWindow> out;
    for (const FakeWindow& w : windows) {
      if (w.appearsAt <= totalSleep_) out.push_back({w.handle, w.owner});
    }
    return out;
  }
  bool isWindowVisible(WindowHandle window) override {
    std::lock_guard<std::mutex> guard(lock_);
    for (const FakeWindow& w : windows) {
      if (w.handle == window) return w.visible;
    }
    return false;
  }
  void showWindow(WindowHandle window, int command) override {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(concat("ShowWindow ", window, " ", command));
    for (FakeWindow& w : windows) {
      if (w.handle == window && command == 6) w.minimized = true;
    }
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
  // Sleeping is what moves the fake clock.
  std::int64_t steadyMilliseconds() override {
    std::lock_guard<std::mutex> guard(lock_);
    return totalSleep_;
  }
  void postMessage(WindowHandle window, std::uint32_t message) override {
    record(concat("PostMessageA ", window, " ", message));
  }
  Rect windowRect(WindowHandle window) override {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(concat("GetWindowRect ", window));
    for (const FakeWindow& w : windows) {
      if (w.handle == window) return w.rect;
    }
    return Rect{};
  }
  void setForegroundWindow(WindowHandle window) override {
    record(concat("SetForegroundWindow ", window));
  }
  void setCursorPos(std::int32_t x, std::int32_t y) override {
    record(concat("SetCursorPos ", x, " ", y));
  }
  void mouseEvent(std::uint32_t flags, std::int32_t dx, std::int32_t dy) override {
    record(concat("mouse_event ", flags, " ", dx, " ", dy));
  }
  void sleepMilliseconds(std::int64_t milliseconds) override {
    std::int64_t now;
    {
      std::lock_guard<std::mutex> guard(lock_);
      calls_.push_back(concat("Sleep ", milliseconds));
      if (milliseconds > 0) totalSleep_ += milliseconds;
      now = totalSleep_;
    }
    if (onSleep) onSleep(now);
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
  static bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) ==
             std::tolower(static_cast<unsigned char>(y));
    });
  }
  void record(std::string call) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(std::move(call));
  }

  std::mutex lock_;
  std::vector<std::string> calls_;
  std::vector<ProcessLaunch> launches_;
  std::int64_t totalSleep_ = 0;
  int snapshots_ = 0;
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
