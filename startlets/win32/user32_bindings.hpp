// The windowing functions, bound by name from the windowing library at
// start-up and handed to whoever calls them (the desktop).
#pragma once

#include "startlets/result.hpp"
#include "startlets/win32/windows_api.hpp"

namespace startlets::win32 {

struct WindowFunctions {
  BOOL(WINAPI* EnumDesktopWindows)(HDESK, WNDENUMPROC, LPARAM) = nullptr;
  DWORD(WINAPI* GetWindowThreadProcessId)(HWND, LPDWORD) = nullptr;
  // Does not wait for the window's owner, which may have stopped handling
  // messages: minimising goes through this one.
  BOOL(WINAPI* ShowWindowAsync)(HWND, int) = nullptr;
  BOOL(WINAPI* PostMessageA)(HWND, UINT, WPARAM, LPARAM) = nullptr;
  BOOL(WINAPI* IsWindowVisible)(HWND) = nullptr;
  BOOL(WINAPI* GetWindowRect)(HWND, LPRECT) = nullptr;
  BOOL(WINAPI* SetForegroundWindow)(HWND) = nullptr;
  BOOL(WINAPI* SetCursorPos)(int, int) = nullptr;
  VOID(WINAPI* mouse_event)(DWORD, DWORD, DWORD, DWORD, ULONG_PTR) = nullptr;
  // Where the cursor is, read back before the button goes down and up.
  BOOL(WINAPI* GetCursorPos)(LPPOINT) = nullptr;
  // For the title and class filters and the watch.
  int(WINAPI* GetWindowTextLengthW)(HWND) = nullptr;
  int(WINAPI* GetWindowTextW)(HWND, LPWSTR, int) = nullptr;
  int(WINAPI* GetClassNameW)(HWND, LPWSTR, int) = nullptr;
  BOOL(WINAPI* IsIconic)(HWND) = nullptr;
  // For the check that a click lands on its window, and for posted clicks.
  HWND(WINAPI* GetForegroundWindow)() = nullptr;
  HWND(WINAPI* WindowFromPoint)(POINT) = nullptr;
  HWND(WINAPI* GetAncestor)(HWND, UINT) = nullptr;
  HWND(WINAPI* ChildWindowFromPointEx)(HWND, POINT, UINT) = nullptr;
  BOOL(WINAPI* ScreenToClient)(HWND, LPPOINT) = nullptr;
  BOOL(WINAPI* GetClientRect)(HWND, LPRECT) = nullptr;
  // The desktop whose windows EnumDesktopWindows lists.
  HDESK(WINAPI* GetThreadDesktop)(DWORD) = nullptr;
  // ---- placement and desktop listings ----
  BOOL(WINAPI* EnumDisplayMonitors)(HDC, LPCRECT, MONITORENUMPROC, LPARAM) = nullptr;
  BOOL(WINAPI* GetMonitorInfoW)(HMONITOR, LPMONITORINFO) = nullptr;
  HMONITOR(WINAPI* MonitorFromRect)(LPCRECT, DWORD) = nullptr;
  BOOL(WINAPI* GetWindowPlacement)(HWND, WINDOWPLACEMENT*) = nullptr;
  BOOL(WINAPI* SetWindowPlacement)(HWND, const WINDOWPLACEMENT*) = nullptr;
  // With SWP_ASYNCWINDOWPOS: does not wait for the window's owner.
  BOOL(WINAPI* SetWindowPos)(HWND, HWND, int, int, int, int, UINT) = nullptr;
  LRESULT(WINAPI* SendMessageTimeoutW)
  (HWND, UINT, WPARAM, LPARAM, UINT, UINT, PDWORD_PTR) = nullptr;
  LONG_PTR(WINAPI* GetWindowLongPtrW)(HWND, int) = nullptr;
  HWND(WINAPI* GetWindow)(HWND, UINT) = nullptr;
  HWND(WINAPI* GetShellWindow)() = nullptr;
  HWND(WINAPI* FindWindowExW)(HWND, HWND, LPCWSTR, LPCWSTR) = nullptr;
};

// Functions that only some systems have, bound by name from their own
// libraries when first needed; a null slot means that the system lacks the
// function (or its library) and the caller does without it.
struct OptionalFunctions {
  // dwmapi.dll (the window manager): the visible frame of a window.
  HRESULT(WINAPI* DwmGetWindowAttribute)(HWND, DWORD, PVOID, DWORD) = nullptr;
  // shcore.dll (Windows 8.1 and later): a monitor's own DPI.
  HRESULT(WINAPI* GetDpiForMonitor)(HMONITOR, int, UINT*, UINT*) = nullptr;
  // ntdll.dll: another process's command line (Windows 8.1 and later).
  LONG(WINAPI* NtQueryInformationProcess)(HANDLE, int, PVOID, ULONG, PULONG) = nullptr;
  // kernel32.dll (Windows 8 and later): the app ID of a packaged app's process.
  LONG(WINAPI* GetApplicationUserModelId)(HANDLE, UINT32*, PWSTR) = nullptr;
};

// Loads the libraries above and looks the functions up; what is missing
// stays null.
OptionalFunctions bindOptionalFunctions();

// The same table, bound on its first use (from whichever thread asks
// first) and kept for the life of the process: a run that places no window
// and reads no command line never loads those libraries.
const OptionalFunctions& optionalFunctions();

// Loads `library` and looks the functions up in the table's order. On
// failure the message names the library that failed to load, or the function
// that was not found and the library, followed by the system's reason.
Result<WindowFunctions> bindWindowFunctions(const char* library);

}  // namespace startlets::win32
