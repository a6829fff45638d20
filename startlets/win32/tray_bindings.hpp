// The functions of the notification-area icon, its menu and the notice's
// own window (user32.dll and shell32.dll), bound by name when an icon is
// first shown, so that a run that shows none does not load the shell
// library.
#pragma once

#include "startlets/result.hpp"
#include "startlets/win32/windows_api.hpp"
// The notification icon's types need <windows.h> first.
#include <shellapi.h>

namespace startlets::win32 {

struct TrayFunctions {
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
  BOOL(WINAPI* SetForegroundWindow)(HWND) = nullptr;
  BOOL(WINAPI* GetCursorPos)(LPPOINT) = nullptr;
  BOOL(WINAPI* PostMessageW)(HWND, UINT, WPARAM, LPARAM) = nullptr;
  UINT(WINAPI* RegisterWindowMessageW)(LPCWSTR) = nullptr;
  ATOM(WINAPI* RegisterClassExW)(const WNDCLASSEXW*) = nullptr;
  HWND(WINAPI* CreateWindowExW)
  (DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID) = nullptr;
  BOOL(WINAPI* DestroyWindow)(HWND) = nullptr;
  LRESULT(WINAPI* DefWindowProcW)(HWND, UINT, WPARAM, LPARAM) = nullptr;
  BOOL(WINAPI* PeekMessageW)(LPMSG, HWND, UINT, UINT, UINT) = nullptr;
  LRESULT(WINAPI* DispatchMessageW)(const MSG*) = nullptr;
  DWORD(WINAPI* MsgWaitForMultipleObjectsEx)(DWORD, const HANDLE*, DWORD, DWORD, DWORD) = nullptr;
};

// Loads both libraries from the system folder and looks the functions up,
// once for the life of the process; every call gets the same table, or the
// same error, which names the library or the function that failed.
Result<const TrayFunctions*> trayFunctions();

}  // namespace startlets::win32
