// The functions of the notification-area icon, its menu and the notice's
// own window (user32.dll and shell32.dll), bound by name when an icon is
// first shown, so that a run that shows none does not load the shell
// library.
#pragma once

#include "startlets/result.hpp"
#include "startlets/win32/hidden_window.hpp"
#include "startlets/win32/windows_api.hpp"
// The notification icon's types need <windows.h> first.
#include <shellapi.h>

namespace startlets::win32 {

struct TrayFunctions : HiddenWindowFunctions {
  // shell32.dll: the icon itself.
  BOOL(WINAPI* Shell_NotifyIconW)(DWORD, PNOTIFYICONDATAW) = nullptr;
  // user32.dll: the icon's image, its menu and the windows that own it.
  HANDLE(WINAPI* LoadImageW)(HINSTANCE, LPCWSTR, UINT, int, int, UINT) = nullptr;
  HICON(WINAPI* LoadIconW)(HINSTANCE, LPCWSTR) = nullptr;
  BOOL(WINAPI* DestroyIcon)(HICON) = nullptr;
  int(WINAPI* GetSystemMetrics)(int) = nullptr;
  HMENU(WINAPI* CreatePopupMenu)() = nullptr;
  BOOL(WINAPI* AppendMenuW)(HMENU, UINT, UINT_PTR, LPCWSTR) = nullptr;
  BOOL(WINAPI* TrackPopupMenu)(HMENU, UINT, int, int, int, HWND, const RECT*) = nullptr;
  BOOL(WINAPI* DestroyMenu)(HMENU) = nullptr;
  BOOL(WINAPI* EndMenu)() = nullptr;
  BOOL(WINAPI* SetForegroundWindow)(HWND) = nullptr;
  BOOL(WINAPI* GetCursorPos)(LPPOINT) = nullptr;
  UINT(WINAPI* RegisterWindowMessageW)(LPCWSTR) = nullptr;
};

// Loads both libraries from the system folder and looks the functions up,
// once for the life of the process; every call gets the same table, or the
// same error, which names the library or the function that failed.
Result<const TrayFunctions*> trayFunctions();

}  // namespace startlets::win32
