/*
 * Loads a system library by name and turns a null module into an error value with the system's
 * reason.
 */
#include "startlets/win32/library_binding.hpp"

namespace startlets::win32 {

Result<HMODULE> loadSystemLibrary(const char* library) {
  HMODULE module = LoadLibraryExW(widen(library).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) {
    return Error{concat("failed to load ", library, ": ", systemMessage(GetLastError()))};
  }
  return module;
}

}  // namespace startlets::win32
