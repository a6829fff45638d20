// The folders that the shell's file-manager windows show, read from the
// shell's window list. Where the system keeps no such list (or Wine, which
// registers none), the answer is empty and --capture writes those windows
// as it writes any program's.
#include "startlets/win32/desktop_win32.hpp"

#include <map>
#include <optional>
#include <string>

#include "startlets/win32/library_binding.hpp"
#include "startlets/win32/shell_bindings.hpp"
#include "startlets/win32/shlwapi_bindings.hpp"
#include "startlets/win32/win32_text.hpp"
#include "startlets/win32/windows_api.hpp"
// The shell's window list needs <windows.h> and the component types first.
#include <exdisp.h>
#include <oleauto.h>

namespace startlets::win32 {
namespace {

// What reading the list needs besides the component library: freeing the
// texts it hands over (oleaut32.dll). Bound by name on first use.
struct FolderFunctions {
  void(WINAPI* SysFreeString)(BSTR) = nullptr;
};

const FolderFunctions* folderFunctions() {
  static const std::optional<FolderFunctions> bound = []() -> std::optional<FolderFunctions> {
    auto automation = loadSystemLibrary("oleaut32.dll");
    if (!automation) return std::nullopt;
    FolderFunctions f;
    std::string failure;
    if (!lookUp(automation.value(), "oleaut32.dll", "SysFreeString", f.SysFreeString, failure)) {
      return std::nullopt;
    }
    return f;
  }();
  return bound ? &*bound : nullptr;
}

// The folder of a window of the list; nullopt for one that shows no folder
// of the file system (a web page, "This PC").
std::optional<std::string> folderOf(const FolderFunctions& f, const ShlwapiFunctions& paths,
                                    IWebBrowserApp& browser) {
  BSTR url = nullptr;
  if (FAILED(browser.get_LocationURL(&url)) || url == nullptr) return std::nullopt;
  std::wstring path(32768, L'\0');
  DWORD length = static_cast<DWORD>(path.size());
  const HRESULT converted = paths.PathCreateFromUrlW(url, path.data(), &length, 0);
  f.SysFreeString(url);
  if (FAILED(converted) || length == 0) return std::nullopt;
  path.resize(length);
  return narrow(path);
}

}  // namespace

std::map<WindowHandle, std::string> Win32Desktop::shellFolderWindows() {
  std::map<WindowHandle, std::string> folders;
  const FolderFunctions* f = folderFunctions();
  // The URL of each window becomes a path by the system's own rules.
  auto paths = shlwapiFunctions();
  auto functions = shellFunctions();
  if (!f || !paths || !functions) return folders;
  const ShellFunctions& shell = *functions.value();
  const ComScope com(shell);
  if (!com.usable()) return folders;
  ComPointer<IShellWindows> windows;
  if (FAILED(shell.CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_IShellWindows,
                                    windows.out()))) {
    return folders;
  }
  LONG count = 0;
  if (FAILED(windows->get_Count(&count))) return folders;
  for (LONG i = 0; i < count; ++i) {
    VARIANT index{};
    index.vt = VT_I4;
    index.lVal = i;
    ComPointer<IDispatch> item;
    if (FAILED(windows->Item(index, reinterpret_cast<IDispatch**>(item.out())))) continue;
    // An empty slot answers with no object.
    if (!item.get()) continue;
    ComPointer<IWebBrowserApp> browser;
    if (FAILED(item->QueryInterface(IID_IWebBrowserApp, browser.out()))) continue;
    SHANDLE_PTR handle = 0;
    if (FAILED(browser->get_HWND(&handle)) || handle == 0) continue;
    if (auto folder = folderOf(*f, *paths.value(), *browser.get())) {
      folders.emplace(static_cast<WindowHandle>(handle), std::move(*folder));
    }
  }
  return folders;
}

}  // namespace startlets::win32
