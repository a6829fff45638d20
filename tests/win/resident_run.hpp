// A resident instance for the end-to-end tests, and what they start and
// check beside it: `startlets --stay` in a scratch folder with its output in
// files of its own, window fixtures that its entries adopt, the
// configurations that name them, and the placements its lines report.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "e2e_harness.hpp"
#include "program_runs.hpp"
#include "startlets/text/format.hpp"

namespace startlets::e2e {

inline std::string unique(const std::string& stem) {
  static int counter = 0;
  return stem + std::to_string(GetTickCount()) + "_" + std::to_string(++counter) + ".exe";
}

inline std::string rectText(const RECT& r) {
  return rectFieldsText(r.left, r.top, r.right, r.bottom);
}

inline std::string rectOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return rectText(r);
}

// What `"position": ["0", "0", "<percent>%", "<percent>%"]` gives on the
// primary monitor's work area of now (the bed's modes divide evenly). Read
// from the monitor: the system's work-area setting is kept per process.
inline std::string shareOfWorkArea(int percent) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
  const RECT& area = info.rcWork;
  return rectText(RECT{area.left, area.top, area.left + (area.right - area.left) * percent / 100,
                       area.top + (area.bottom - area.top) * percent / 100});
}

// A window fixture started by the test under a name of its own, so that an
// entry adopts it; one visible window.
class Program {
 public:
  Program(const Scratch& dir, const std::string& name)
      : record_(dir / (name + "-" + std::to_string(++starts_) + ".txt")) {
    const std::string exe = dir.copyOf(windowFixtureExe(), name);
    process_ = startProgram(exe, "--record \"" + record_ + "\" --visible 1 --lifetime 60000",
                            dir.path(), environmentBlock({}), "", "", &pid_);
    EXPECT_TRUE(waitForLine(record_, "ready")) << readWhole(record_);
    handle_ = handleTitled(record_, "fixture 1");
  }
  ~Program() { TerminateProcess(process_.get(), 0); }
  HWND window() const {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::stoull(handle_)));
  }
  const std::string& handle() const { return handle_; }
  DWORD pid() const { return pid_; }

 private:
  static inline int starts_ = 0;
  std::string record_;
  OwnedHandle process_;
  DWORD pid_ = 0;
  std::string handle_;
};

// One entry that adopts the program `name` and places it with `keys`.
inline std::string adoptingEntry(const Scratch& dir, const std::string& name,
                                 const std::string& keys) {
  return R"({"name":")" + name + R"(","path":")" + forwardSlashes(dir / name) +
         R"(","procname":")" + name + "\"," + keys + "}";
}

inline std::string configuration(const std::string& topKeys,
                                 const std::vector<std::string>& entries) {
  std::string text = "{" + topKeys + (topKeys.empty() ? "" : ",") + R"("entries":[)";
  for (std::size_t i = 0; i < entries.size(); ++i) text += (i ? "," : "") + entries[i];
  return text + "]}";
}

// A resident instance: `startlets --stay` in the test's folder, its output
// in files of its own. Ended with --stop when the test ends, whatever
// happened; a process that does not end then is ended and fails the test.
class ResidentRun {
 public:
  explicit ResidentRun(const Scratch& dir, const std::string& name = "resident")
      : dir_(dir), outPath_(dir / (name + "-stdout.txt")) {
    process_ = startProgram(startletsExe(), "--stay", dir.path(), environmentBlock({}), outPath_,
                            dir / (name + "-stderr.txt"), &pid_);
  }
  ~ResidentRun() {
    if (running()) stop();
    if (running() && WaitForSingleObject(process_.get(), 30000) != WAIT_OBJECT_0) {
      TerminateProcess(process_.get(), 99);
      ADD_FAILURE() << "the resident instance did not end when asked\n" << readWhole(outPath_);
    }
  }
  ResidentRun(const ResidentRun&) = delete;
  ResidentRun& operator=(const ResidentRun&) = delete;

  // Waits until the instance's standard output holds `count` messages that
  // start with `prefix`.
  bool waitFor(const std::string& prefix, std::size_t count = 1, int timeoutMs = 20000) const {
    return waitUntil([&] { return linesOf(prefix).size() >= count; }, timeoutMs);
  }
  // Its messages that start with `prefix`, in order.
  std::vector<std::string> linesOf(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& m : messages(readWhole(outPath_))) {
      if (m.rfind(prefix, 0) == 0) found.push_back(m);
    }
    return found;
  }
  // Waits until the run is over and the instance stays resident.
  bool resident() const { return waitFor("Staying resident for "); }
  std::string out() const { return readWhole(outPath_); }
  DWORD pid() const { return pid_; }
  bool running() const { return WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }
  Output stop() const { return runProgram(startletsExe(), {"--stop"}, dir_.path()); }
  // Waits for the process to end; its exit status, -1 when it did not.
  int exitStatus() const {
    if (WaitForSingleObject(process_.get(), 30000) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    return static_cast<int>(code);
  }

 private:
  const Scratch& dir_;
  std::string outPath_;
  OwnedHandle process_;
  DWORD pid_ = 0;
};

inline std::string fullConfig(const Scratch& dir) { return fullPath(dir / "startlets.json"); }

// Whether one of `lines` says that the window was placed on monitor 1 at
// `rect` in the normal state (what follows says how: under Wine, moved and
// then shown, as the placement call is refused for another program's window).
inline bool placedAt(const std::vector<std::string>& lines, const std::string& handle,
                     const std::string& rect) {
  const std::string placed = "Placed window " + handle + " on monitor 1 at " + rect + ", normal";
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.rfind(placed, 0) == 0; });
}

inline bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Moves the window away from its place, as a user would.
inline void moveAway(HWND window) {
  SetWindowPos(window, nullptr, 300, 200, 350, 250, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(waitUntil([&] {
    return rectOf(window) == "{Left:300 Top:200 Right:650 Bottom:450}";
  })) << rectOf(window);
}

}  // namespace startlets::e2e
