// Whether a host takes TCP connections: name resolution, then a
// non-blocking connect to each of its addresses in turn, all within one time
// budget. The connection is closed as soon as it is made; nothing is sent.
#include "startlets/win32/tcp_connect_win32.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "startlets/platform/deadline_call.hpp"
#include "startlets/text/format.hpp"
#include "startlets/win32/desktop_win32.hpp"
#include "startlets/win32/win32_text.hpp"
#include "startlets/win32/windows_api.hpp"

namespace startlets::win32 {
namespace {

// Winsock is started once for the process and left started: the program
// may check hosts until it ends.
int winsockStarted(const WinsockFunctions& f) {
  static const int code = [&f] {
    WSADATA data{};
    return f.WSAStartup(MAKEWORD(2, 2), &data);
  }();
  return code;
}

// A socket, closed on every path out of its scope.
class OwnedSocket {
 public:
  OwnedSocket(const WinsockFunctions& f, SOCKET socket) : f_(f), socket_(socket) {}
  OwnedSocket(const OwnedSocket&) = delete;
  OwnedSocket& operator=(const OwnedSocket&) = delete;
  ~OwnedSocket() { f_.closesocket(socket_); }

 private:
  const WinsockFunctions& f_;
  SOCKET socket_;
};

// Whether `socket` is among those that select left in `set`: what FD_ISSET
// asks of the library, answered here so that it need not be bound too.
bool inSet(const fd_set& set, SOCKET socket) {
  const SOCKET* end = set.fd_array + set.fd_count;
  return std::find(set.fd_array, end, socket) != end;
}

using Deadline = std::chrono::steady_clock::time_point;

// Connects `address` without blocking past `deadline`. Ok when the
// connection was made; otherwise the system's message, or that the time ran
// out.
Status connectBefore(const WinsockFunctions& f, const ADDRINFOW& address, Deadline deadline) {
  const SOCKET made = f.socket(address.ai_family, address.ai_socktype, address.ai_protocol);
  if (made == INVALID_SOCKET) return Error{systemMessage(f.WSAGetLastError())};
  const OwnedSocket owned(f, made);
  u_long nonBlocking = 1;
  if (f.ioctlsocket(made, FIONBIO, &nonBlocking) != 0) {
    return Error{systemMessage(f.WSAGetLastError())};
  }
  if (f.connect(made, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) return Ok();
  if (const int code = f.WSAGetLastError(); code != WSAEWOULDBLOCK) {
    return Error{systemMessage(code)};
  }
  const long long left = std::max<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 deadline - std::chrono::steady_clock::now())
                                                 .count(),
                                             0);
  // select, not WSAPoll: older systems' WSAPoll does not report a refused
  // connection and would wait out the whole budget. A refused connection
  // shows in the exception set.
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(made, &writable);
  FD_SET(made, &failed);
  timeval wait{static_cast<long>(left / 1000), static_cast<long>((left % 1000) * 1000)};
  const int ready = f.select(0, nullptr, &writable, &failed, &wait);
  if (ready == SOCKET_ERROR) return Error{systemMessage(f.WSAGetLastError())};
  if (ready == 0) return Error{"no answer in time"};
  if (inSet(writable, made)) return Ok();
  int code = 0;
  int size = sizeof code;
  f.getsockopt(made, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&code), &size);
  return Error{code != 0 ? systemMessage(static_cast<DWORD>(code)) : "the connection failed"};
}

// The list of addresses that the lookup hands over, freed by the library's
// own function.
struct AddressFreer {
  void(WINAPI* FreeAddrInfoW)(PADDRINFOW) = nullptr;
  void operator()(ADDRINFOW* list) const { FreeAddrInfoW(list); }
};
using AddressList = std::unique_ptr<ADDRINFOW, AddressFreer>;

struct Lookup {
  int code = 0;  // GetAddrInfoW's: 0 when `addresses` holds the list
  AddressList addresses;
};

// Resolves `host` for TCP to `port`, waiting for the resolver no longer than
// `deadline`: the lookup itself cannot be told to give up, so it runs on a
// thread of its own with copies of what it needs, and a lookup that answers
// late frees its list itself.
Result<Lookup> lookUpBefore(const WinsockFunctions& f, const std::string& host, std::uint16_t port,
                            Deadline deadline) {
  return callBefore(deadline, [f, node = widen(host), service = std::to_wstring(port)] {
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    ADDRINFOW* found = nullptr;
    const int code = f.GetAddrInfoW(node.c_str(), service.c_str(), &hints, &found);
    return Lookup{code, AddressList(code == 0 ? found : nullptr, AddressFreer{f.FreeAddrInfoW})};
  });
}

}  // namespace

Status tcpConnectsThrough(const WinsockFunctions& f, const std::string& host, std::uint16_t port,
                          std::int64_t timeoutMs) {
  if (const int code = winsockStarted(f); code != 0) {
    return Error{concat("WSAStartup: ", systemMessage(static_cast<DWORD>(code)))};
  }
  // One deadline for the lookup and every connect.
  const Deadline deadline = std::chrono::steady_clock::now() +
                            std::chrono::milliseconds(std::max<std::int64_t>(timeoutMs, 0));
  auto lookup = lookUpBefore(f, host, port, deadline);
  if (!lookup) return Error{concat("cannot resolve ", host, ": ", lookup.error().message)};
  if (const int code = lookup.value().code; code != 0) {
    return Error{concat("cannot resolve ", host, ": ", systemMessage(static_cast<DWORD>(code)))};
  }
  Status last = Error{"no address"};
  for (const ADDRINFOW* address = lookup.value().addresses.get(); address;
       address = address->ai_next) {
    if (std::chrono::steady_clock::now() >= deadline) return Error{"no answer in time"};
    last = connectBefore(f, *address, deadline);
    if (last) return last;
  }
  return last;
}

Status Win32Desktop::tcpConnects(const std::string& host, std::uint16_t port,
                                 std::int64_t timeoutMs) {
  auto functions = winsockFunctions();
  if (!functions) return functions.error();
  return tcpConnectsThrough(*functions.value(), host, port, timeoutMs);
}

}  // namespace startlets::win32
