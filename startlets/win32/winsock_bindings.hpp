// The functions of the sockets library (ws2_32.dll), which only the check of
// a "waitfor" host needs: bound by name when a host is first checked, so
// that a run that waits for none does not load the library (and the network
// stack that it loads) at start.
#pragma once

#include "startlets/result.hpp"
#include "startlets/win32/windows_api.hpp"
// The socket types; <windows.h> is included lean, without the older
// sockets header that would clash with these.
#include <winsock2.h>
#include <ws2tcpip.h>

namespace startlets::win32 {

struct WinsockFunctions {
  int(WINAPI* WSAStartup)(WORD, LPWSADATA) = nullptr;
  int(WINAPI* WSAGetLastError)() = nullptr;
  // The name lookup and the release of the list it hands over.
  int(WINAPI* GetAddrInfoW)(PCWSTR, PCWSTR, const ADDRINFOW*, PADDRINFOW*) = nullptr;
  void(WINAPI* FreeAddrInfoW)(PADDRINFOW) = nullptr;
  // A non-blocking connect and the wait for its outcome.
  SOCKET(WINAPI* socket)(int, int, int) = nullptr;
  int(WINAPI* ioctlsocket)(SOCKET, long, u_long*) = nullptr;
  int(WINAPI* connect)(SOCKET, const sockaddr*, int) = nullptr;
  int(WINAPI* select)(int, fd_set*, fd_set*, fd_set*, const timeval*) = nullptr;
  int(WINAPI* getsockopt)(SOCKET, int, int, char*, int*) = nullptr;
  int(WINAPI* closesocket)(SOCKET) = nullptr;
};

// Loads the library from the system folder and looks the functions up, once
// for the life of the process (from whichever thread asks first); every
// call gets the same table, or the same error, which names the library that
// failed to load or the function that was not found, with the system's
// reason.
Result<const WinsockFunctions*> winsockFunctions();

// The same steps for the library given, for the tests of the failures.
Result<WinsockFunctions> bindWinsockFunctions(const char* library);

}  // namespace startlets::win32
