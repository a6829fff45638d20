#include "startlets/win32/user32_bindings.hpp"

#include <bit>
#include <string>

#include "startlets/text/format.hpp"
#include "startlets/win32/win32_text.hpp"

namespace startlets::win32 {
namespace {

template <class Function>
bool lookUp(HMODULE module, const char* library, const char* name, Function& slot,
            std::string& failure) {
  FARPROC address = GetProcAddress(module, name);
  if (address == nullptr) {
    failure = concat("failed to find ", name, " in ", library, ": ", systemMessage(GetLastError()));
    return false;
  }
  slot = std::bit_cast<Function>(address);
  return true;
}

}  // namespace

Result<WindowFunctions> bindWindowFunctions(const char* library) {
  HMODULE module = LoadLibraryW(widen(library).c_str());
  if (module == nullptr) {
    return Error{concat("failed to load ", library, ": ", systemMessage(GetLastError()))};
  }
  WindowFunctions f;
  std::string failure;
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

      lookUp(module, library, "GetThreadDesktop", f.GetThreadDesktop, failure);
  if (!ok) return Error{failure};
  return f;  // the library stays loaded for the life of the process
}

}  // namespace startlets::win32
