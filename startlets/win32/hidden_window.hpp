// The program's hidden windows (the resident instance's, which takes the
// system's messages, and the notice's, which owns its icon): the user32
// functions that every such window needs, bound by name, and the creation
// of one. The tables of the resident part and of the icon extend the
// shared one with what only they call.
#pragma once

#include <string>

#include "startlets/result.hpp"
#include "startlets/win32/windows_api.hpp"

namespace startlets::win32 {

struct HiddenWindowFunctions {
  ATOM(WINAPI* RegisterClassExW)(const WNDCLASSEXW*) = nullptr;
  HWND(WINAPI* CreateWindowExW)
  (DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID) = nullptr;
  BOOL(WINAPI* DestroyWindow)(HWND) = nullptr;
  LRESULT(WINAPI* DefWindowProcW)(HWND, UINT, WPARAM, LPARAM) = nullptr;
  BOOL(WINAPI* PeekMessageW)(LPMSG, HWND, UINT, UINT, UINT) = nullptr;
  LRESULT(WINAPI* DispatchMessageW)(const MSG*) = nullptr;
  DWORD(WINAPI* MsgWaitForMultipleObjectsEx)(DWORD, const HANDLE*, DWORD, DWORD, DWORD) = nullptr;
  BOOL(WINAPI* PostMessageW)(HWND, UINT, WPARAM, LPARAM) = nullptr;
};

// Looks the functions above up in `user32` (loaded by the caller); false
// with `failure` set as lookUp sets it when one is missing.
bool bindHiddenWindowFunctions(HMODULE user32, HiddenWindowFunctions& functions,
                               std::string& failure);

// Registers the window class `className` with `procedure` (once per
// process: a second registration finds it there) and creates a top-level
// tool window of it, never shown. Top-level, not message-only: the system
// sends the display-change message to top-level windows only. The error
// names the step and `what` ("register the resident window's class: ...").
Result<HWND> createHiddenWindow(const HiddenWindowFunctions& functions, const wchar_t* className,
                                WNDPROC procedure, const wchar_t* title, const std::string& what);

}  // namespace startlets::win32
