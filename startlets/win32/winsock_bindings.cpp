/*
 * Fills a table of function pointers from a library loaded at run time and shares one table across
 * the process. winsockFunctions hands the library name to bindWinsockFunctions and keeps the
 * outcome.
 */
#include "startlets/win32/winsock_bindings.hpp"

#include <string>

#include "startlets/win32/library_binding.hpp"

namespace startlets::win32 {

Result<WinsockFunctions> bindWinsockFunctions(const char* library) {
  auto module = loadSystemLibrary(library);
  if (!module) return module.error();
  const HMODULE m = module.value();
  WinsockFunctions f;
  std::string failure;
  // The chain stops at the first lookup that fails, so no later one can overwrite `failure`.
  const bool ok = lookUp(m, library, "WSAStartup", f.WSAStartup, failure) &&
                  lookUp(m, library, "WSAGetLastError", f.WSAGetLastError, failure) &&
                  lookUp(m, library, "GetAddrInfoW", f.GetAddrInfoW, failure) &&
                  lookUp(m, library, "FreeAddrInfoW", f.FreeAddrInfoW, failure) &&
                  lookUp(m, library, "socket", f.socket, failure) &&
                  lookUp(m, library, "ioctlsocket", f.ioctlsocket, failure) &&
                  lookUp(m, library, "connect", f.connect, failure) &&
                  lookUp(m, library, "select", f.select, failure) &&
                  lookUp(m, library, "getsockopt", f.getsockopt, failure) &&
                  lookUp(m, library, "closesocket", f.closesocket, failure);
  if (!ok) return Error{failure};
  return f;
}

Result<const WinsockFunctions*> winsockFunctions() {
  // A failed bind is kept as well: later calls return its error without trying again.
  static const Result<WinsockFunctions> bound = bindWinsockFunctions("ws2_32.dll");
  if (!bound) return bound.error();
  // Points into the static above, so callers must not free it.
  return &bound.value();
}

}  // namespace startlets::win32
