// Packaged apps: starting one through the system's activation manager, and
// reading the app ID of a running process. Both calls exist from Windows 8
// on; elsewhere (and under Wine, which has neither) they fail with the
// reason, and the rest of the program goes on.
#include "startlets/win32/desktop_win32.hpp"

#include <string>

#include "startlets/text/format.hpp"
#include "startlets/win32/handle.hpp"
#include "startlets/win32/shell_bindings.hpp"
#include "startlets/win32/user32_bindings.hpp"
#include "startlets/win32/win32_text.hpp"
#include "startlets/win32/windows_api.hpp"
// The activation manager's interface needs <windows.h> and the component
// types first.
#include <shobjidl.h>

namespace startlets::win32 {
namespace {

// The longest app ID the system gives out, without its terminating zero.
constexpr UINT32 kAppIdMaxLength = 130;

// Releases a component object when it goes.
template <class Interface>
class Held {
 public:
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (object_) object_->Release();
  }
  Interface** out() { return &object_; }
  Interface* operator->() const { return object_; }

 private:
  Interface* object_ = nullptr;
};

// "the system has no packaged apps: <reason>" for a manager that cannot be
// had: the component library is missing, or the class is not registered.
std::string noPackagedApps(const std::string& reason) {
  return concat("the system has no packaged apps: ", reason);
}

// Creates the activation manager on a thread where COM is set up; the
// error is the reason there is none.
Status createManager(const ShellFunctions& shell, Held<IApplicationActivationManager>& manager) {
  const HRESULT created = shell.CoCreateInstance(
      __uuidof(ApplicationActivationManager), nullptr, CLSCTX_LOCAL_SERVER,
      __uuidof(IApplicationActivationManager), reinterpret_cast<void**>(manager.out()));
  if (FAILED(created)) {
    return Error{noPackagedApps(concat("CoCreateInstance: ", systemMessage(created)))};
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
    return Error{noPackagedApps(concat("CoInitializeEx: ", systemMessage(com.result())))};
  Held<IApplicationActivationManager> manager;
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
    return Error{operation +
                 noPackagedApps(concat("CoInitializeEx: ", systemMessage(com.result())))};
  }
  Held<IApplicationActivationManager> manager;
  if (Status created = createManager(shell, manager); !created) {
    return Error{operation + created.error().message};
  }
  const std::wstring id = widen(appId);
  const std::wstring passed = widen(arguments);
  DWORD pid = 0;
  const HRESULT activated = manager->ActivateApplication(
      id.c_str(), passed.empty() ? nullptr : passed.c_str(), AO_NONE, &pid);
  if (FAILED(activated)) return Error{operation + systemMessage(activated)};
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
