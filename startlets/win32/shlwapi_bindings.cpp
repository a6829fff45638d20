/*
 * Binds a small table of function pointers: load the module, look each name up, and hand back
 * either the complete table or the first error.
 */
#include "startlets/win32/shlwapi_bindings.hpp"

#include <string>

#include "startlets/win32/library_binding.hpp"

namespace startlets::win32 {

Result<ShlwapiFunctions> bindShlwapiFunctions(const char* library) {
  auto module = loadSystemLibrary(library);
  if (!module) return module.error();
  const HMODULE m = module.value();
  ShlwapiFunctions f;
  std::string failure;
  const bool ok = lookUp(m, library, "AssocQueryStringW", f.AssocQueryStringW, failure) &&
                  lookUp(m, library, "PathCreateFromUrlW", f.PathCreateFromUrlW, failure);
  if (!ok) return Error{failure};
  return f;
}

Result<const ShlwapiFunctions*> shlwapiFunctions() {
  // A failed bind is kept too, so it is not tried again.
  static const Result<ShlwapiFunctions> bound = bindShlwapiFunctions("shlwapi.dll");
  if (!bound) return bound.error();
  return &bound.value();
}

}  // namespace startlets::win32
