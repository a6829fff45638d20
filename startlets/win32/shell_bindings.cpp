/*
 * Binds the table in one pass that gives up at the first failure, then keeps the outcome in a
 * function-local static that callers share by pointer.
 */
#include "startlets/win32/shell_bindings.hpp"

#include <string>

#include "startlets/win32/library_binding.hpp"

namespace startlets::win32 {

// Both libraries load before any lookup, so a shell library that fails to load is reported ahead
// of a function missing from the component library.
Result<ShellFunctions> bindShellFunctions(const char* componentLibrary, const char* shellLibrary) {
  auto component = loadSystemLibrary(componentLibrary);
  if (!component) return component.error();
  auto shell = loadSystemLibrary(shellLibrary);
  if (!shell) return shell.error();
  const HMODULE c = component.value();
  const HMODULE s = shell.value();
  ShellFunctions f;
  std::string failure;
  // Stops at the first failed lookup: without CoCreateInstance, the three names after it are not
  // tried.
  const bool ok = lookUp(c, componentLibrary, "CoInitializeEx", f.CoInitializeEx, failure) &&
                  lookUp(c, componentLibrary, "CoUninitialize", f.CoUninitialize, failure) &&
                  lookUp(c, componentLibrary, "CoCreateInstance", f.CoCreateInstance, failure) &&
                  lookUp(c, componentLibrary, "CoTaskMemFree", f.CoTaskMemFree, failure) &&
                  lookUp(s, shellLibrary, "SHGetKnownFolderPath", f.SHGetKnownFolderPath, failure) &&
                  lookUp(s, shellLibrary, "ShellExecuteExW", f.ShellExecuteExW, failure);
  if (!ok) return Error{failure};
  return f;
}

Result<const ShellFunctions*> shellFunctions() {
  // A failure is kept too, so later calls do not retry.
  static const Result<ShellFunctions> bound = bindShellFunctions("ole32.dll", "shell32.dll");
  if (!bound) return bound.error();
  return &bound.value();
}

}  // namespace startlets::win32
