// Packaged apps: starting one through the system's activation manager, and
// reading the app ID of a running process. Both calls exist from Windows 8
// on; elsewhere (and under Wine, which has neither) they fail with the
// reason, and the rest of the program goes on.
#include "startlets/win32/desktop_win32.hpp"

#include <cstdio>
#include <string>

#include "startlets/text/format.hpp"
#include "startlets/win32/handle.hpp"
#include "startlets/win32/shell_bindings.hpp"
#include "startlets/win32/user32_bindings.hpp"
#include "startlets/win32/win32_text.hpp"
#include "startlets/win32/windows_api.hpp"
#include <objbase.h>

namespace startlets::win32 {
namespace {

// The system's activation manager of packaged apps (Windows 8 and later).
// The system headers declare it only for programs that need Windows 8, and
// startlets runs on Windows 7 too, so it is declared here as the system
// defines it: the class, and the interface with its methods in their order.
constexpr CLSID kActivationManagerClass = {
    0x45ba127d, 0x10a8, 0x46ea, {0x8a, 0xb7, 0x56, 0xea, 0x90, 0x78, 0x94, 0x3c}};
constexpr IID kActivationManagerInterface = {
    0x2e941141, 0x7f97, 0x4756, {0xba, 0x1d, 0x9d, 0xec, 0xde, 0x89, 0x4a, 0x3d}};
constexpr int kActivateNoOptions = 0;
struct ActivationManager : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE ActivateApplication(LPCWSTR appUserModelId, LPCWSTR arguments,
                                                        int options, DWORD* processId) = 0;
  // Not called; declared for the order of the methods.
  virtual HRESULT STDMETHODCALLTYPE ActivateForFile(LPCWSTR, IUnknown*, LPCWSTR, DWORD*) = 0;
  virtual HRESULT STDMETHODCALLTYPE ActivateForProtocol(LPCWSTR, IUnknown*, DWORD*) = 0;
};

// The longest app ID the system gives out, without its terminating zero.
constexpr UINT32 kAppIdMaxLength = 130;

// The system's message for a failed component call, with its code in the
// form the documentation uses ("... (0x80040154)"), since the message may be
// missing or vague.
std::string comFailure(HRESULT result) {
  if (result == REGDB_E_CLASSNOTREG) return "the activation manager is not registered (0x80040154)";
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return concat(systemMessage(static_cast<DWORD>(result)), " (", code, ")");
}

// "the system has no packaged apps: <reason>" for a manager that cannot be
// had: the component library is missing, or the class is not registered.
std::string noPackagedApps(const std::string& reason) {
  return concat("the system has no packaged apps: ", reason);
}

// Creates the activation manager on a thread where COM is set up; the
// error is the reason there is none.
Status createManager(const ShellFunctions& shell, ComPointer<ActivationManager>& manager) {
  const HRESULT created =
      shell.CoCreateInstance(kActivationManagerClass, nullptr, CLSCTX_LOCAL_SERVER,
                             kActivationManagerInterface, manager.out());
  if (FAILED(created)) {
    return Error{noPackagedApps(concat("CoCreateInstance: ", comFailure(created)))};
  }
  return Ok();
}

}  // namespace

Status Win32Desktop::canActivateApps() {
  auto functions = shellFunctions();
  if (!functions) return Error{noPackagedApps(functions.error().message)};
  const ShellFunctions& shell = *functions.value();
  const ComScope com(shell);
  if (!com.usable())
    return Error{noPackagedApps(concat("CoInitializeEx: ", comFailure(com.result())))};
  ComPointer<ActivationManager> manager;
  return createManager(shell, manager);
}

Result<std::uint32_t> Win32Desktop::activateApp(const std::string& appId,
                                                const std::string& arguments) {
  const std::string operation = concat("ActivateApplication ", appId, ": ");
  auto functions = shellFunctions();
  if (!functions) return Error{operation + noPackagedApps(functions.error().message)};
  const ShellFunctions& shell = *functions.value();
  const ComScope com(shell);
  if (!com.usable()) {
    return Error{operation + noPackagedApps(concat("CoInitializeEx: ", comFailure(com.result())))};
  }
  ComPointer<ActivationManager> manager;
  if (Status created = createManager(shell, manager); !created) {
    return Error{operation + created.error().message};
  }
  const std::wstring id = widen(appId);
  const std::wstring passed = widen(arguments);
  DWORD pid = 0;
  const HRESULT activated = manager->ActivateApplication(
      id.c_str(), passed.empty() ? nullptr : passed.c_str(), kActivateNoOptions, &pid);
  if (FAILED(activated)) return Error{operation + comFailure(activated)};
  return static_cast<std::uint32_t>(pid);
}

std::optional<std::string> Win32Desktop::processAppId(std::uint32_t pid) {
  const auto read = optionalFunctions().GetApplicationUserModelId;
  if (!read) return std::nullopt;
  OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.valid()) return std::nullopt;
  std::wstring id(kAppIdMaxLength + 1, L'\0');
  UINT32 length = static_cast<UINT32>(id.size());
  const LONG answer = read(process.get(), &length, id.data());
  // A process that is no packaged app answers APPMODEL_ERROR_NO_APPLICATION.
  if (answer != ERROR_SUCCESS || length == 0) return std::nullopt;
  // The length counts the terminating zero.
  id.resize(length - 1);
  return narrow(id);
}

}  // namespace startlets::win32
