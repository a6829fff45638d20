// The check of a "waitfor" host through the sockets functions, with the
// real library and with stand-in lookups: a lookup that answers is used, one
// that fails keeps the system's reason, and one that does not answer within
// the budget is given up on, its late list freed by the library's function.
#include <gtest/gtest.h>

#include "startlets/win32/handle.hpp"
#include "startlets/win32/tcp_connect_win32.hpp"
#include "startlets/win32/win32_text.hpp"

namespace startlets::win32 {
namespace {

// What the stand-ins share with the test (the functions have no context).
struct StandIn {
  const WinsockFunctions* real = nullptr;
  HANDLE release = nullptr;  // lets the held lookup answer
  HANDLE freed = nullptr;    // set when a list was freed
};
StandIn standIn;

// Answers, with the loopback address, only once released. Bounded, so that
// a check that waits for the lookup fails the test rather than hangs it.
int WINAPI lookupHeldUntilReleased(PCWSTR, PCWSTR service, const ADDRINFOW* hints,
                                   PADDRINFOW* result) {
  WaitForSingleObject(standIn.release, 10000);
  return standIn.real->GetAddrInfoW(L"127.0.0.1", service, hints, result);
}

int WINAPI lookupThatFindsNoHost(PCWSTR, PCWSTR, const ADDRINFOW*, PADDRINFOW*) {
  return WSAHOST_NOT_FOUND;
}

void WINAPI freeAndTell(PADDRINFOW list) {
  standIn.real->FreeAddrInfoW(list);
  SetEvent(standIn.freed);
}

// A loopback port that takes connections, for as long as this lives.
class ListeningPort {
 public:
  ListeningPort() {
    WSADATA data{};
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
        listen(socket_, 4) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ListeningPort(const ListeningPort&) = delete;
  ListeningPort& operator=(const ListeningPort&) = delete;
  ~ListeningPort() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    if (started_) WSACleanup();
  }
  std::uint16_t port() const { return port_; }

 private:
  bool started_ = false;
  SOCKET socket_ = INVALID_SOCKET;
  std::uint16_t port_ = 0;
};

TEST(HostCheck, ALookupThatAnswersIsUsedAndOneThatFailsKeepsTheSystemsReason) {
  auto bound = winsockFunctions();
  ASSERT_TRUE(bound.ok()) << bound.error().message;
  const ListeningPort listening;
  ASSERT_NE(listening.port(), 0);
  EXPECT_TRUE(tcpConnectsThrough(*bound.value(), "127.0.0.1", listening.port(), 2000).ok());

  WinsockFunctions noHost = *bound.value();
  noHost.GetAddrInfoW = lookupThatFindsNoHost;
  const Status status = tcpConnectsThrough(noHost, "mail.example.test", listening.port(), 2000);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message,
            "cannot resolve mail.example.test: " + systemMessage(WSAHOST_NOT_FOUND));
}

TEST(HostCheck, ALookupThatDoesNotAnswerIsGivenUpAtTheBudgetAndFreesItsLateList) {
  auto bound = winsockFunctions();
  ASSERT_TRUE(bound.ok()) << bound.error().message;
  const OwnedHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const OwnedHandle freed(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(release.valid() && freed.valid());
  standIn = StandIn{bound.value(), release.get(), freed.get()};
  WinsockFunctions held = *bound.value();
  held.GetAddrInfoW = lookupHeldUntilReleased;
  held.FreeAddrInfoW = freeAndTell;

  const Status status = tcpConnectsThrough(held, "mail.example.test", 993, 300);
  SetEvent(release.get());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "cannot resolve mail.example.test: no answer in time");
  // The abandoned lookup answers once released, and its list is freed.
  EXPECT_EQ(WaitForSingleObject(freed.get(), 10000), WAIT_OBJECT_0);
}

}  // namespace
}  // namespace startlets::win32
