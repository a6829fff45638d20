// The real desktop: Win32 processes, windows, files and environment. One
// class, its methods defined by what they talk to: desktop_processes.cpp
// (processes, clock, program start), desktop_windows.cpp (windows,
// placement, monitors, the mouse) and desktop_files.cpp (files,
// environment, shortcuts).
#pragma once

#include <mutex>

#include "startlets/platform/desktop.hpp"
#include "startlets/win32/user32_bindings.hpp"

namespace startlets::win32 {

// Calls the windowing functions through the table it is given, which it
// keeps a copy of.
class Win32Desktop : public Desktop {
 public:
  explicit Win32Desktop(const WindowFunctions& functions) : functions_(functions) {}

  std::optional<std::string> getenv(const std::string& name) override;
  std::vector<std::string> environment() override;
  FileKind fileKind(const std::string& path) override;
  bool sameFile(const std::string& a, const std::string& b) override;
  Result<std::string> fullPath(const std::string& path) override;
  Status checkExists(const std::string& path) override;
  Result<std::string, FileError> readFile(const std::string& path) override;
  Result<std::string> computerName() override;
  int localWeekday() override;
  PowerSource powerSource() override;

  // ---- shortcuts ----
  Result<ShortcutTarget> resolveShortcut(const std::string& path) override;
  Status openDocument(const std::string& path) override;
  Result<std::string> associatedProgram(const std::string& key) override;
  // In tcp_connect_win32.cpp.
  Status tcpConnects(const std::string& host, std::uint16_t port, std::int64_t timeoutMs) override;

  Result<std::vector<ProcessEntry32W>> processList() override;
  std::vector<TopLevelWindow> topLevelWindows() override;
  std::vector<WindowHandle> topLevelWindowHandles() override;
  bool isWindowVisible(WindowHandle window) override;
  Status showWindow(WindowHandle window, int command) override;
  Status postMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                     std::intptr_t lparam) override;
  Result<Rect> windowRect(WindowHandle window) override;
  void setForegroundWindow(WindowHandle window) override;
  WindowHandle foregroundWindow() override;
  WindowHandle topLevelWindowAt(ScreenPoint point) override;
  std::optional<ClickTarget> clickTargetAt(WindowHandle window, ScreenPoint point) override;
  std::uint32_t windowProcessId(WindowHandle window) override;
  std::unique_lock<std::mutex> holdMouse() override;
  Status setCursorPos(std::int32_t x, std::int32_t y) override;
  Result<ScreenPoint> cursorPos() override;
  void mouseEvent(std::uint32_t flags, std::int32_t dx, std::int32_t dy) override;
  std::string windowTitle(WindowHandle window) override;
  std::string windowClass(WindowHandle window) override;
  bool isWindowMinimized(WindowHandle window) override;
  std::optional<std::uint64_t> processCreationTime(std::uint32_t pid) override;
  Result<std::uint32_t, IntegrityLevelError> processIntegrityLevel(std::uint32_t pid) override;
  Result<std::uint32_t, IntegrityLevelError> ownIntegrityLevel() override;
  std::int64_t steadyMilliseconds() override;
  void sleepMilliseconds(std::int64_t milliseconds) override;
  Result<std::uint32_t> startProcess(const ProcessLaunch& launch) override;
  Status canActivateApps() override;
  Result<std::uint32_t> activateApp(const std::string& appId,
                                    const std::string& arguments) override;
  std::optional<std::string> processAppId(std::uint32_t pid) override;
  Result<std::optional<std::uint32_t>> shellOpen(const ShellOpenRequest& request) override;
  // ---- placement and desktop listings ----
  Result<std::vector<MonitorInfo>> monitors() override;
  std::optional<Rect> visibleFrame(WindowHandle window) override;
  Result<WindowPlacement> windowPlacement(WindowHandle window) override;
  Status setWindowPlacement(WindowHandle window, const Rect& normal, int showCommand) override;
  Status moveWindow(WindowHandle window, const Rect& outer) override;
  bool isWindowResponding(WindowHandle window, std::int64_t milliseconds) override;
  WindowHandle ownerWindow(WindowHandle window) override;
  std::optional<std::string> processImagePath(std::uint32_t pid) override;
  std::optional<std::string> processCommandLine(std::uint32_t pid) override;
  std::vector<WindowHandle> shellWindows() override;
  // In shell_folders_win32.cpp.
  std::map<WindowHandle, std::string> shellFolderWindows() override;
  std::uint32_t currentProcessId() override;

 private:
  // The offset of screen coordinates from the workspace coordinates of the
  // placement calls, for a window whose normal rectangle is `rect`; the
  // error names the call that failed.
  Result<POINT> workspaceOffset(WindowHandle window, const RECT& rect);

  const WindowFunctions functions_;
  std::mutex mouse_;  // see holdMouse
};

}  // namespace startlets::win32
