// The one seam between the program's logic and the operating system. The
// Windows build implements it with the real Win32 calls; native tests use an
// in-memory desktop. Everything here is a thin call: the decisions live in
// the callers.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "startlets/desktop/process_map.hpp"
#include "startlets/result.hpp"

namespace startlets {

using WindowHandle = std::uintptr_t;

// A window's outer rectangle in screen coordinates.
struct Rect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
};

// A position in screen coordinates.
struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// The window that a click at a screen position reaches inside a given
// window: the deepest visible, enabled child there (or the window itself),
// and the position in that window's client coordinates.
struct ClickTarget {
  WindowHandle window = 0;
  std::int32_t clientX = 0;
  std::int32_t clientY = 0;
};

// Why a process's integrity level could not be read: `accessDenied` when
// the system refused (the process runs with higher rights, or is another
// user's), else another failure (the process has ended...); `message` is
// the system's own.
struct IntegrityLevelError {
  bool accessDenied = false;
  std::string message;
};

// One top-level window as the enumeration reports it, with its owner.
struct TopLevelWindow {
  WindowHandle handle = 0;
  std::uint32_t ownerPid = 0;
};

enum class FileKind { missing, file, directory };

// A failed file read: the step that failed and the system's own message,
// or, for what is not a regular file, what it is instead.
enum class FileStep { open, read };
struct FileError {
  FileStep step;
  std::string message;
};

// Values that the window calls below take: the platform's own numbers, kept
// here so that portable code needs no platform header. The Windows build
// checks each against the platform's definition.
inline constexpr int kShowMinimize = 6;                          // SW_MINIMIZE
inline constexpr std::uint32_t kCloseMessage = 0x0010;           // WM_CLOSE
inline constexpr std::uint32_t kMouseMoveMessage = 0x0200;       // WM_MOUSEMOVE
inline constexpr std::uint32_t kLeftButtonDownMessage = 0x0201;  // WM_LBUTTONDOWN
inline constexpr std::uint32_t kLeftButtonUpMessage = 0x0202;    // WM_LBUTTONUP
inline constexpr std::uintptr_t kLeftButtonHeld = 0x0001;        // MK_LBUTTON
inline constexpr std::uint32_t kLeftButtonDown = 0x0002;         // MOUSEEVENTF_LEFTDOWN
inline constexpr std::uint32_t kLeftButtonUp = 0x0004;           // MOUSEEVENTF_LEFTUP

// ---- Window placement and desktop listings ----
// Show commands of the placement, of a started program's first window and
// of shortcuts (the platform's numbers, checked like the ones above):
// restore without taking the focus when already shown, minimise (a
// shortcut's), maximise, minimise without taking the focus, restore.
inline constexpr int kShowNormal = 1;       // SW_SHOWNORMAL
inline constexpr int kShowMinimized = 2;    // SW_SHOWMINIMIZED
inline constexpr int kShowMaximized = 3;    // SW_SHOWMAXIMIZED
inline constexpr int kShowNoActivate = 4;   // SW_SHOWNOACTIVATE
inline constexpr int kShowMinNoActive = 7;  // SW_SHOWMINNOACTIVE
inline constexpr int kShowRestore = 9;      // SW_RESTORE

// One monitor: its whole rectangle, its work area (without the taskbar and
// other docked bars), whether it is the primary one and its dots per inch.
struct MonitorInfo {
  Rect area;
  Rect workArea;
  bool primary = false;
  std::uint32_t dpi = 96;
};

// A window's show state and the outer rectangle it has in the normal state
// (also while it is minimised or maximised), in screen coordinates.
enum class WindowShow { normal, minimized, maximized };
struct WindowPlacement {
  WindowShow show = WindowShow::normal;
  Rect normal;
};
// ---- end of window placement and desktop listings ----

// What a started program gets: the program file to run, its command line,
// its working directory (empty: the system's own) and its environment as the
// system's Unicode block ("NAME=value" items, each ended by a zero unit, and
// one more zero unit at the end), and the show state its first window is
// asked to take (the start-up information's show-window field; nullopt: the
// system's default).
struct ProcessLaunch {
  std::string program;
  std::string commandLine;
  std::string workdir;
  std::u16string environmentBlock;
  std::optional<std::uint16_t> showWindow;
};

// What a shortcut file (".lnk") points at, as the shell's link object reads
// it: the target file (a full path), the command-line text that follows it
// (as written in the shortcut, not split), the working directory (as
// written, %NAME% not expanded; empty: none given) and the show command its
// program is started with (the platform's number: 1 normal, 3 maximised, 7
// minimised without activation).
struct ShortcutTarget {
  std::string target;
  std::string arguments;
  std::string workdir;
  int showCommand = 1;

  bool operator==(const ShortcutTarget&) const = default;
};

// File system and environment, as far as the executable search needs them.
class System {
 public:
  virtual ~System() = default;
  // The variable's value, or nullopt when it is not set (names ignore case).
  virtual std::optional<std::string> getenv(const std::string& name) = 0;
  // The whole environment as "NAME=value" items, in the system's order.
  virtual std::vector<std::string> environment() = 0;
  // What `path` names, following symbolic links; relative paths are taken
  // from the current directory.
  virtual FileKind fileKind(const std::string& path) = 0;
  // Whether two existing paths name the same file.
  virtual bool sameFile(const std::string& a, const std::string& b) = 0;
  // `path` made absolute against the current directory, as the system takes
  // it ("." gives the current directory); the error reads
  // "find <path>: <system message>".
  virtual Result<std::string> fullPath(const std::string& path) = 0;
  // Succeeds when `path` names an existing file or directory (following
  // symbolic links); the error is the system's message alone.
  virtual Status checkExists(const std::string& path) = 0;
  // The whole content of the regular file at `path`. A directory, a device
  // or a pipe fails at the open step ("is a directory", "not a regular file
  // (a device)", "not a regular file (a pipe)") without being read.
  virtual Result<std::string, FileError> readFile(const std::string& path) = 0;
  // This computer's name as the system's network settings give it (the
  // host name, not cut to 15 characters); the error names the call.
  virtual Result<std::string> computerName() = 0;

  // ---- shortcuts ----
  // Reads the shortcut file at `path` (relative paths are taken from the
  // current directory) through the shell's link object; the error is the
  // system's message alone.
  virtual Result<ShortcutTarget> resolveShortcut(const std::string& path) = 0;
};

// The two file calls above with the program's error texts, which name what
// was being done to which path: "<operation> <path>: <message>".
inline Status checkPath(System& system, std::string_view operation, const std::string& path) {
  Status exists = system.checkExists(path);
  if (!exists) return Error{std::string(operation) + " " + path + ": " + exists.error().message};
  return exists;
}
inline Result<std::string> readWholeFile(System& system, const std::string& path) {
  Result<std::string, FileError> content = system.readFile(path);
  if (!content) {
    const char* step = content.error().step == FileStep::open ? "open " : "read ";
    return Error{step + path + ": " + content.error().message};
  }
  return std::move(content.value());
}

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
  virtual std::uint32_t windowOwner(WindowHandle window) = 0;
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
  // The process that owns the window; 0 when the window no longer exists.
  virtual std::uint32_t windowProcessId(WindowHandle window) = 0;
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
  virtual std::uint32_t currentProcessId() = 0;
  // ---- end of window placement and desktop listings ----
};

}  // namespace startlets
