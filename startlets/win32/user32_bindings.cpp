/*
 * Fills two tables of function pointers under opposite rules. The window functions are all
 * required: the first one missing ends the lookup, and the caller gets an error instead of a
 * table. An optional function that is missing leaves its slot null while the rest are still tried,
 * so that binding reports no error and a slot must be tested before it is called. Only the
 * optional table is kept in a static here.
 */
#include "startlets/win32/user32_bindings.hpp"

#include <bit>
#include <string>
#include <type_traits>

#include "startlets/text/format.hpp"
#include "startlets/win32/library_binding.hpp"
#include "startlets/win32/win32_text.hpp"

namespace startlets::win32 {

Result<WindowFunctions> bindWindowFunctions(const char* library) {
  // The pointers looked up below are valid only while the module is loaded, so no FreeLibrary
  // matches this call.
  HMODULE module = LoadLibraryW(widen(library).c_str());
  if (module == nullptr) {
    return Error{concat("failed to load ", library, ": ", systemMessage(GetLastError()))};
  }
  WindowFunctions f;
  std::string failure;
  // Evaluated in order and cut short at the first false. If GetWindowRect is not found, for
  // example, the five slots before it are filled and SetForegroundWindow is not tried.
  const bool ok =
      lookUp(module, library, "EnumDesktopWindows", f.EnumDesktopWindows, failure) &&
      lookUp(module, library, "GetWindowThreadProcessId", f.GetWindowThreadProcessId, failure) &&
      lookUp(module, library, "ShowWindowAsync", f.ShowWindowAsync, failure) &&
      lookUp(module, library, "PostMessageA", f.PostMessageA, failure) &&
      lookUp(module, library, "IsWindowVisible", f.IsWindowVisible, failure) &&
      lookUp(module, library, "GetWindowRect", f.GetWindowRect, failure) &&
      lookUp(module, library, "SetForegroundWindow", f.SetForegroundWindow, failure) &&
      lookUp(module, library, "SetCursorPos", f.SetCursorPos, failure) &&
      lookUp(module, library, "mouse_event", f.mouse_event, failure) &&
      lookUp(module, library, "GetCursorPos", f.GetCursorPos, failure) &&
      lookUp(module, library, "GetWindowTextLengthW", f.GetWindowTextLengthW, failure) &&
      lookUp(module, library, "GetWindowTextW", f.GetWindowTextW, failure) &&
      lookUp(module, library, "GetClassNameW", f.GetClassNameW, failure) &&
      lookUp(module, library, "IsIconic", f.IsIconic, failure) &&
      lookUp(module, library, "GetForegroundWindow", f.GetForegroundWindow, failure) &&
      lookUp(module, library, "WindowFromPoint", f.WindowFromPoint, failure) &&
      lookUp(module, library, "GetAncestor", f.GetAncestor, failure) &&
      lookUp(module, library, "ChildWindowFromPointEx", f.ChildWindowFromPointEx, failure) &&
      lookUp(module, library, "ScreenToClient", f.ScreenToClient, failure) &&
      lookUp(module, library, "GetClientRect", f.GetClientRect, failure) &&
      lookUp(module, library, "EnumDisplayMonitors", f.EnumDisplayMonitors, failure) &&
      lookUp(module, library, "GetMonitorInfoW", f.GetMonitorInfoW, failure) &&
      lookUp(module, library, "MonitorFromRect", f.MonitorFromRect, failure) &&
      lookUp(module, library, "GetWindowPlacement", f.GetWindowPlacement, failure) &&
      lookUp(module, library, "SetWindowPlacement", f.SetWindowPlacement, failure) &&
      lookUp(module, library, "SetWindowPos", f.SetWindowPos, failure) &&
      lookUp(module, library, "SendMessageTimeoutW", f.SendMessageTimeoutW, failure) &&
      lookUp(module, library, "GetWindowLongPtrW", f.GetWindowLongPtrW, failure) &&
      lookUp(module, library, "GetWindow", f.GetWindow, failure) &&
      lookUp(module, library, "GetShellWindow", f.GetShellWindow, failure) &&
      lookUp(module, library, "FindWindowExW", f.FindWindowExW, failure) &&
      lookUp(module, library, "GetThreadDesktop", f.GetThreadDesktop, failure);
  if (!ok) return Error{failure};
  return f;  // the library stays loaded for the life of the process
}

OptionalFunctions bindOptionalFunctions() {
  OptionalFunctions f;
  auto optional = [](const wchar_t* library, const char* name, auto& slot) {
    HMODULE module = LoadLibraryW(library);  // stays loaded for the life of the process
    FARPROC address = module == nullptr ? nullptr : GetProcAddress(module, name);
    // The slot's declared type supplies the signature, and nothing checks it against the export: a
    // wrong declaration in the struct would show only when the function is called.
    if (address != nullptr) slot = std::bit_cast<std::remove_reference_t<decltype(slot)>>(address);
  };
  optional(L"dwmapi.dll", "DwmGetWindowAttribute", f.DwmGetWindowAttribute);
  // On a system without shcore.dll this slot stays null and the two calls after it still run.
  optional(L"shcore.dll", "GetDpiForMonitor", f.GetDpiForMonitor);
  optional(L"ntdll.dll", "NtQueryInformationProcess", f.NtQueryInformationProcess);
  optional(L"kernel32.dll", "GetApplicationUserModelId", f.GetApplicationUserModelId);
  return f;
}

const OptionalFunctions& optionalFunctions() {
  // The first caller fills the table while other threads wait; it is const afterwards, so the
  // reference can be shared without a lock.
  static const OptionalFunctions bound = bindOptionalFunctions();
  return bound;
}

}  // namespace startlets::win32
