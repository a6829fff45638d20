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
};

// Loads `library` and looks the functions up in the table's order. On
// failure the message names the library that failed to load, or the function
// that was not found and the library, followed by the system's reason.
Result<WindowFunctions> bindWindowFunctions(const char* library);

}  // namespace startlets::win32
