/*
 * Binds the user32 functions of a hidden window into a table and, through that table, registers a
 * window class and creates a window of it. The binding has to succeed first, because the creation
 * calls through the table's pointers, which start out null.
 */
#include "startlets/win32/hidden_window.hpp"

#include "startlets/text/format.hpp"
#include "startlets/win32/library_binding.hpp"
#include "startlets/win32/win32_text.hpp"

namespace startlets::win32 {

bool bindHiddenWindowFunctions(HMODULE user32, HiddenWindowFunctions& f, std::string& failure) {
  const char* library = "user32.dll";
  // The chain stops at the first missing function, so failure names that one and the slots after
  // it keep their earlier values.
  return lookUp(user32, library, "RegisterClassExW", f.RegisterClassExW, failure) &&
         lookUp(user32, library, "CreateWindowExW", f.CreateWindowExW, failure) &&
         lookUp(user32, library, "DestroyWindow", f.DestroyWindow, failure) &&
         lookUp(user32, library, "DefWindowProcW", f.DefWindowProcW, failure) &&
         lookUp(user32, library, "PeekMessageW", f.PeekMessageW, failure) &&
         lookUp(user32, library, "DispatchMessageW", f.DispatchMessageW, failure) &&
         lookUp(user32, library, "MsgWaitForMultipleObjectsEx", f.MsgWaitForMultipleObjectsEx,
                failure) &&
         lookUp(user32, library, "PostMessageW", f.PostMessageW, failure);
}

Result<HWND> createHiddenWindow(const HiddenWindowFunctions& f, const wchar_t* className,
                                WNDPROC procedure, const wchar_t* title, const std::string& what) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = className;
  // A class left by an earlier call counts as registered; it keeps the procedure it was first
  // registered with, whatever is passed now.
  if (!f.RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return systemError("register", concat(what, "'s class"), GetLastError());
  }
  HWND window = f.CreateWindowExW(WS_EX_TOOLWINDOW, className, title, WS_POPUP, 0, 0, 0, 0, nullptr,
                                  nullptr, instance, nullptr);
  if (!window) return systemError("create", what, GetLastError());
  return window;
}

}  // namespace startlets::win32
