// The steps shared by the tables of functions bound by name: loading a
// library and looking a function up, each failure as a value that names
// the library or the function, with the system's reason.
#pragma once

#include <bit>
#include <string>

#include "startlets/result.hpp"
#include "startlets/text/format.hpp"
#include "startlets/win32/win32_text.hpp"
#include "startlets/win32/windows_api.hpp"

namespace startlets::win32 {

// Stores the address of `name` in `slot`; on failure, leaves the slot and
// sets `failure` to "failed to find <name> in <library>: <reason>".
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

// Loads `library` from the system folder only (never from the program's
// folder or the current one); it stays loaded for the life of the process.
// The error reads "failed to load <library>: <reason>".
Result<HMODULE> loadSystemLibrary(const char* library);

}  // namespace startlets::win32
