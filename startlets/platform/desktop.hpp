// The seam to the interactive desktop: its processes (the process list,
// their times, rights and command lines, starting a program), its windows
// (listing, showing, closing, clicking, placing) and monitors, and the clock
// and sleep that the waits between those steps take. A Desktop is a System
// too (system.hpp: files, environment, shortcuts), so that a runner needs
// one object. The Windows build implements it with the real calls; native
// tests use an in-memory desktop. Everything here is a thin call: the
// decisions live in the callers.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "startlets/platform/system.hpp"
#include "startlets/platform/types.hpp"
#include "startlets/result.hpp"

namespace startlets {

// Processes and windows of the interactive desktop.
class Desktop : public System {
 public:
  // Every process of the platform's list, in the platform's order.
  virtual Result<std::vector<ProcessEntry32W>> processList() = 0;
  // Every top-level window, visible or not, in enumeration order.
  virtual std::vector<TopLevelWindow> topLevelWindows() = 0;
  // The same windows without their owners, for callers that remember the
  // owners of the windows they saw before (a window keeps its owner for life).
  virtual std::vector<WindowHandle> topLevelWindowHandles() = 0;
  // The process that owns the window; 0 when the window no longer exists.
  // A window keeps its process for life, so callers may remember it.
  virtual std::uint32_t windowProcessId(WindowHandle window) = 0;
  virtual bool isWindowVisible(WindowHandle window) = 0;
  // Asks for a new show state (minimised...) and does not wait for the
  // window's owner to act on it: a program that stopped handling messages
  // must not stop the caller. The error is the system's message.
  virtual Status showWindow(WindowHandle window, int command) = 0;
  // Puts a message in the window's queue and does not wait for it to be
  // handled. The error is the system's message.
  virtual Status postMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                             std::intptr_t lparam) = 0;
  // The window's outer rectangle; the error is the system's message (the
  // window has gone since it was listed...).
  virtual Result<Rect> windowRect(WindowHandle window) = 0;
  // Asks the system to bring the window to the front. What the system
  // answers is not returned: it may refuse (another program has the user's
  // input) or say yes to a window that something else then covers, so a
  // caller that needs the window in front reads foregroundWindow at the
  // moment it matters, which covers both.
  virtual void setForegroundWindow(WindowHandle window) = 0;
  // The window that has the keyboard and gets the user's input; 0 when none.
  virtual WindowHandle foregroundWindow() = 0;
  // The top-level window that a click at the position would reach: the
  // top-level ancestor of the window under it; 0 when none.
  virtual WindowHandle topLevelWindowAt(ScreenPoint point) = 0;
  // What a click at the screen position reaches inside `window`, descending
  // through its visible, enabled child windows; nullopt when the position is
  // outside the window's client area.
  virtual std::optional<ClickTarget> clickTargetAt(WindowHandle window, ScreenPoint point) = 0;
  // The mouse is one for the whole desktop: whoever moves the cursor and
  // presses the button holds it, from the first step to the last, so that
  // the runners' clicks take turns. Held until the lock is dropped.
  virtual std::unique_lock<std::mutex> holdMouse() = 0;
  // Moves the cursor. The system keeps it on the screen (a position beyond
  // it puts the cursor at the edge), and refuses while the desktop takes no
  // input (locked, or another desktop shown); the error is its message.
  virtual Status setCursorPos(std::int32_t x, std::int32_t y) = 0;
  // Where the cursor is now; the error is the system's message.
  virtual Result<ScreenPoint> cursorPos() = 0;
  // Presses or releases a mouse button (kLeftButtonDown, kLeftButtonUp)
  // wherever the cursor is: without a move flag the system ignores dx and
  // dy. The system's call returns nothing and sets no error, so there is no
  // failure to report; where the button went is known only from where the
  // cursor was just before, which the caller reads.
  virtual void mouseEvent(std::uint32_t flags, std::int32_t dx, std::int32_t dy) = 0;
  // The window's title and class name as UTF-8 text.
  virtual std::string windowTitle(WindowHandle window) = 0;
  virtual std::string windowClass(WindowHandle window) = 0;
  // Whether the window is minimised at the moment.
  virtual bool isWindowMinimized(WindowHandle window) = 0;
  // When the process was created, as a count that grows with time and can be
  // compared between processes; nullopt when the system does not tell.
  virtual std::optional<std::uint64_t> processCreationTime(std::uint32_t pid) = 0;
  // The integrity level of the process's access token (the system's number:
  // 0x2000 medium, 0x3000 high...), read with limited query rights only.
  virtual Result<std::uint32_t, IntegrityLevelError> processIntegrityLevel(std::uint32_t pid) = 0;
  // The same for startlets' own process.
  virtual Result<std::uint32_t, IntegrityLevelError> ownIntegrityLevel() = 0;
  // A clock that only moves forward, in milliseconds, for deadlines.
  virtual std::int64_t steadyMilliseconds() = 0;
  // Pauses the calling thread; values of 0 or less return at once.
  virtual void sleepMilliseconds(std::int64_t milliseconds) = 0;
  // Starts a program and returns its process ID; the program is not waited
  // for and keeps running on its own. The error names the operation and the
  // program, then the system's message.
  virtual Result<std::uint32_t> startProcess(const ProcessLaunch& launch) = 0;
  // Opens a document, folder or URL through the shell, as a double click
  // would, and returns once the shell has started or reached the program:
  // the ID of the process it started, or nullopt when it handed the request
  // to a program that runs already. Shows no dialog of its own; the error
  // is the system's message.
  virtual Result<std::optional<std::uint32_t>> shellOpen(const ShellOpenRequest& request) = 0;

  // ---- Packaged apps ----
  // Whether this system can start packaged apps at all; the error gives the
  // reason it cannot ("the system has no packaged apps: ...").
  virtual Status canActivateApps() = 0;
  // Starts the packaged app with that Application User Model ID through the
  // system's activation manager, passing `arguments`, and returns the
  // process ID that the manager reports. The error names the operation and
  // the app, then the system's message.
  virtual Result<std::uint32_t> activateApp(const std::string& appId,
                                            const std::string& arguments) = 0;
  // The Application User Model ID of the process's packaged app; nullopt
  // for a process that has none, one that cannot be read, and on systems
  // without packaged apps.
  virtual std::optional<std::string> processAppId(std::uint32_t pid) = 0;

  // ---- Window placement and desktop listings ----
  // Every monitor, in the system's order. A monitor that cannot be read
  // fails the whole list (a list without it would number the others wrong);
  // the error names the call and gives the system's message.
  virtual Result<std::vector<MonitorInfo>> monitors() = 0;
  // The window's visible frame in screen coordinates: its outer rectangle
  // without the invisible resize borders that the window manager may draw
  // around it. nullopt where the window manager does not tell (no such
  // call, or it fails): callers then take the outer rectangle, which is
  // the frame wherever no invisible borders are drawn.
  virtual std::optional<Rect> visibleFrame(WindowHandle window) = 0;
  // The window's state and normal rectangle; the error (the window has
  // gone...) names the call and gives the system's message.
  virtual Result<WindowPlacement> windowPlacement(WindowHandle window) = 0;
  // Sets the window's normal outer rectangle (screen coordinates) and shows
  // it with `showCommand`, in the one call that keeps the normal rectangle
  // across minimising and maximising. The system may refuse it for another
  // program's window; the error is the system's message.
  virtual Status setWindowPlacement(WindowHandle window, const Rect& normal, int showCommand) = 0;
  // Moves and sizes the window to the outer rectangle without waiting for
  // its owner: the owner carries it out when it next handles its messages.
  virtual Status moveWindow(WindowHandle window, const Rect& outer) = 0;
  // Whether the window's owner handles a message within `milliseconds`.
  virtual bool isWindowResponding(WindowHandle window, std::int64_t milliseconds) = 0;
  // The window that owns a top-level window (a dialog's main window), or 0.
  virtual WindowHandle ownerWindow(WindowHandle window) = 0;
  // The full path of the process's program file, and its command line;
  // nullopt when the system does not tell.
  virtual std::optional<std::string> processImagePath(std::uint32_t pid) = 0;
  virtual std::optional<std::string> processCommandLine(std::uint32_t pid) = 0;
  // The windows that a listing of the user's programs leaves out: the
  // shell's desktop and taskbars, and this program's own console window.
  virtual std::vector<WindowHandle> shellWindows() = 0;
  // The folders that the shell's file-manager windows show, by window, as
  // the shell's window list tells them; empty where the system keeps no
  // such list. Windows that show no folder of the file system are left out.
  virtual std::map<WindowHandle, std::string> shellFolderWindows() = 0;
  virtual std::uint32_t currentProcessId() = 0;
  // ---- end of window placement and desktop listings ----
};

}  // namespace startlets
