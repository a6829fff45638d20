// Whether a host takes TCP connections, through the sockets functions
// given: the desktop's check of a "waitfor" host passes the bound table, the
// tests a table with a stand-in lookup.
#pragma once

#include <cstdint>
#include <string>

#include "startlets/result.hpp"
#include "startlets/win32/winsock_bindings.hpp"

namespace startlets::win32 {

// Resolves `host`, then connects to each of its addresses in turn, all
// within `timeoutMs`. Ok when a connection was made (and closed at once);
// otherwise why not: "cannot resolve <host>: <reason>" (the reason "no
// answer in time" when the lookup takes the whole budget), the system's
// message of the last connection that failed, or "no answer in time".
Status tcpConnectsThrough(const WinsockFunctions& functions, const std::string& host,
                          std::uint16_t port, std::int64_t timeoutMs);

}  // namespace startlets::win32
