/*
 * Gathers functions of shell32.dll and user32.dll into one table and keeps the outcome in a static
 * that later calls share. The inherited part of the table is filled by bindHiddenWindowFunctions
 * from the same user32 module.
 */
#include "startlets/win32/tray_bindings.hpp"

#include <string>

#include "startlets/win32/library_binding.hpp"

namespace startlets::win32 {
namespace {

Result<TrayFunctions> bindTrayFunctions() {
  auto shell = loadSystemLibrary("shell32.dll");
  if (!shell) return shell.error();
  auto user = loadSystemLibrary("user32.dll");
  if (!user) return user.error();
  const HMODULE s = shell.value();
  const HMODULE u = user.value();
  const char* user32 = "user32.dll";
  TrayFunctions f;
  std::string failure;
  // The chain stops at the first lookup that returns false, so the slots after it stay null. If
  // LoadIconW is not found, for example, DestroyIcon is not looked up, and the partly filled table
  // is dropped in favour of the error.
  const bool ok = lookUp(s, "shell32.dll", "Shell_NotifyIconW", f.Shell_NotifyIconW, failure) &&
                  lookUp(u, user32, "LoadImageW", f.LoadImageW, failure) &&
                  lookUp(u, user32, "LoadIconW", f.LoadIconW, failure) &&
                  lookUp(u, user32, "DestroyIcon", f.DestroyIcon, failure) &&
                  lookUp(u, user32, "GetSystemMetrics", f.GetSystemMetrics, failure) &&
                  lookUp(u, user32, "CreatePopupMenu", f.CreatePopupMenu, failure) &&
                  lookUp(u, user32, "AppendMenuW", f.AppendMenuW, failure) &&
                  lookUp(u, user32, "TrackPopupMenu", f.TrackPopupMenu, failure) &&
                  lookUp(u, user32, "DestroyMenu", f.DestroyMenu, failure) &&
                  lookUp(u, user32, "EndMenu", f.EndMenu, failure) &&
                  lookUp(u, user32, "SetForegroundWindow", f.SetForegroundWindow, failure) &&
                  lookUp(u, user32, "GetCursorPos", f.GetCursorPos, failure) &&
                  lookUp(u, user32, "RegisterWindowMessageW", f.RegisterWindowMessageW, failure) &&
                  bindHiddenWindowFunctions(u, f, failure);
  if (!ok) return Error{failure};
  return f;
}

}  // namespace

Result<const TrayFunctions*> trayFunctions() {
  // Initialised once even when several threads arrive together; a failure is stored as well and
  // not retried.
  static const Result<TrayFunctions> bound = bindTrayFunctions();
  if (!bound) return bound.error();
  return &bound.value();
}

}  // namespace startlets::win32
