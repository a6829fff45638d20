// The plain values that cross the seam to the system: handles, rectangles,
// the records the system hands over (a process entry, a monitor, a window's
// placement, a shortcut's target) and the platform's own numbers that the
// window calls take. Shared by system.hpp and desktop.hpp; includes no
// platform header and nothing of the program's logic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace startlets {

using WindowHandle = std::uintptr_t;

// A window's outer rectangle in screen coordinates.
struct Rect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;

  bool operator==(const Rect&) const = default;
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

// Where the computer's power comes from now; unknown when the system cannot
// tell (some desktops).
enum class PowerSource : std::uint8_t { unknown, ac, battery };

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

  bool operator==(const MonitorInfo&) const = default;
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

// What the shell opens for an entry: the document, folder or URL, the
// parameters passed to the program that opens it (command-line text), the
// working directory (empty: the system's own) and the show state its
// window is asked to take (nullopt: the system's default).
struct ShellOpenRequest {
  std::string file;
  std::string parameters;
  std::string workdir;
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

// The platform's wide-character process entry, field for field in its 64-bit
// layout (568 bytes), so that a snapshot keeps a whole copy of what the
// platform reported without depending on the platform's headers.
struct ProcessEntry32W {
  std::uint32_t dwSize;
  std::uint32_t cntUsage;
  std::uint32_t th32ProcessID;
  std::uint64_t th32DefaultHeapID;
  std::uint32_t th32ModuleID;
  std::uint32_t cntThreads;
  std::uint32_t th32ParentProcessID;
  std::int32_t pcPriClassBase;
  std::uint32_t dwFlags;
  char16_t szExeFile[260];
};
static_assert(sizeof(ProcessEntry32W) == 568, "must match the platform's 64-bit layout");
static_assert(offsetof(ProcessEntry32W, szExeFile) == 44, "must match the platform's layout");

}  // namespace startlets
