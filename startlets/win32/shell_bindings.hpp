// The functions of the component and shell libraries (ole32.dll,
// shell32.dll), which only resolving a shortcut, reading the Startup
// folders and opening a document need: bound by name when first needed, so that a run that needs
// neither does not load those libraries (and all that they load) at start.
#pragma once

#include "startlets/result.hpp"
#include "startlets/win32/windows_api.hpp"
// The component and known-folder types need <windows.h> first.
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

namespace startlets::win32 {

struct ShellFunctions {
  // ole32.dll: the component library, for the shell's link object and the
  // memory that the known-folder call hands over.
  HRESULT(WINAPI* CoInitializeEx)(LPVOID, DWORD) = nullptr;
  void(WINAPI* CoUninitialize)() = nullptr;
  HRESULT(WINAPI* CoCreateInstance)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*) = nullptr;
  void(WINAPI* CoTaskMemFree)(LPVOID) = nullptr;
  // shell32.dll: the Startup folders, and opening a document with the
  // program that its type is associated with.
  HRESULT(WINAPI* SHGetKnownFolderPath)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*) = nullptr;
  BOOL(WINAPI* ShellExecuteExW)(SHELLEXECUTEINFOW*) = nullptr;
};

// Loads both libraries from the system folder and looks the functions up,
// once for the life of the process (from whichever thread asks first);
// every call gets the same table, or the same error, which names the
// library that failed to load or the function that was not found, with the
// system's reason.
Result<const ShellFunctions*> shellFunctions();

// The same steps for the libraries given, for the tests of the failures.
Result<ShellFunctions> bindShellFunctions(const char* componentLibrary, const char* shellLibrary);

// A COM interface pointer, released on every path out of its scope.
template <class Interface>
class ComPointer {
 public:
  ComPointer() = default;
  ComPointer(const ComPointer&) = delete;
  ComPointer& operator=(const ComPointer&) = delete;
  ~ComPointer() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  void** out() { return reinterpret_cast<void**>(&pointer_); }
  Interface* operator->() const { return pointer_; }
  Interface* get() const { return pointer_; }

 private:
  Interface* pointer_ = nullptr;
};

// COM set up on the calling thread for as long as this lives; a thread
// already set up (in either model) is left as it was.
class ComScope {
 public:
  explicit ComScope(const ShellFunctions& functions)
      : functions_(functions),
        result_(
            functions.CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  ~ComScope() {
    if (SUCCEEDED(result_)) functions_.CoUninitialize();
  }
  // RPC_E_CHANGED_MODE: COM is already set up in the other model, which
  // serves as well.
  bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
  HRESULT result() const { return result_; }

 private:
  const ShellFunctions& functions_;
  HRESULT result_;
};

}  // namespace startlets::win32
