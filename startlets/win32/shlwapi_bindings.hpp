// The functions of the shell's light-weight library (shlwapi.dll), which
// only opening a document or URL and reading the file manager's folders
// need: bound by name when first needed, so that a run that needs neither
// does not load the library at start.
#pragma once

#include "startlets/result.hpp"
#include "startlets/win32/windows_api.hpp"
// The association types need <windows.h> first.
#include <shlwapi.h>

namespace startlets::win32 {

struct ShlwapiFunctions {
  // The program that a document type or URL scheme is associated with.
  HRESULT(WINAPI* AssocQueryStringW)(ASSOCF, ASSOCSTR, LPCWSTR, LPCWSTR, LPWSTR, DWORD*) = nullptr;
  // A "file:" URL turned into a path by the system's own rules.
  HRESULT(WINAPI* PathCreateFromUrlW)(PCWSTR, PWSTR, DWORD*, DWORD) = nullptr;
};

// Loads the library from the system folder and looks the functions up, once
// for the life of the process (from whichever thread asks first); every
// call gets the same table, or the same error, which names the library that
// failed to load or the function that was not found, with the system's
// reason.
Result<const ShlwapiFunctions*> shlwapiFunctions();

// The same steps for the library given, for the tests of the failures.
Result<ShlwapiFunctions> bindShlwapiFunctions(const char* library);

}  // namespace startlets::win32
