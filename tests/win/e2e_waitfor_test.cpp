// Entries that wait for a folder, a listening port or a program before they
// start, with the real startlets.exe: the test makes each condition come
// true 2 seconds into the run, from a thread of its own, and reads what
// started when from the output and the fixtures' records.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "e2e_harness.hpp"

namespace startlets::e2e {
namespace {

// The position of the first message of `text` that starts with `prefix`, or
// the count of messages.
std::size_t positionOf(const std::string& text, const std::string& prefix) {
  const std::vector<std::string> lines = messages(text);
  return static_cast<std::size_t>(
      std::find_if(lines.begin(), lines.end(),
                   [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }) -
      lines.begin());
}

// An entry named `name` that starts the console probe, which writes "done"
// in `record`, once `waitfor` (a JSON list) holds.
std::string probeEntry(const Scratch& dir, const std::string& name, const std::string& waitfor,
                       const std::string& more = "") {
  const std::string probe = forwardSlashes(dir.copyOf(consoleProbeExe(), name + "_probe.exe"));
  return R"({"name":")" + name + R"(","path":")" + probe + R"(","waitfor":)" + waitfor + more + "}";
}

// Runs startlets.exe on `entries` while `during` runs on a thread of its
// own; joins the thread before returning.
template <class During>
Output runWhile(const Scratch& dir, const std::string& entries, During during) {
  writeWhole(dir / "startlets.json", R"({"entries":[)" + entries + "]}");
  std::thread thread(during);
  Output run = runStartlets(dir.path(), {"PROBE_RECORD=" + (dir / "probe.txt")});
  thread.join();
  return run;
}

// The run waited for `condition`, saw it come up ("<condition> <upWording>
// after ..."), and only then started the probe, which ran.
void expectWaitedThenStarted(const Scratch& dir, const Output& run, const std::string& condition,
                             const std::string& upWording) {
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(hasMessage(run.out, "Waiting for " + condition + " (up to 60.00 seconds)"))
      << run.out;
  const std::size_t up = positionOf(run.out, kG + condition + " " + upWording + " after ");
  const std::size_t start = positionOf(run.out, kY + "Not running, starting with command");
  EXPECT_LT(up, start) << run.out;
  EXPECT_LT(start, messages(run.out).size()) << run.out;
  EXPECT_TRUE(waitForLine(dir / "probe.txt", "done")) << run.out;
}

TEST(WaitForE2e, AnEntryStartsOnceAFolderCreatedLaterExists) {
  Scratch dir;
  const std::string later = dir / "share";
  const std::string condition = "path:" + forwardSlashes(later);
  Output run = runWhile(dir, probeEntry(dir, "Share", R"([")" + condition + R"("])"), [&] {
    Sleep(2000);  // the point of the test: the folder appears during the wait
    CreateDirectoryW(widen(later).c_str(), nullptr);
  });
  expectWaitedThenStarted(dir, run, condition, "exists");
}

TEST(WaitForE2e, AnEntryStartsOnceAPortStartsListening) {
  WSADATA data{};
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  // Bound at once, so that the port is known and no other program takes
  // it; listening only 2 seconds later: until then connections are refused.
  const SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_NE(server, INVALID_SOCKET);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  int size = sizeof address;
  ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const std::string condition = "host:127.0.0.1:" + std::to_string(ntohs(address.sin_port));

  Scratch dir;
  Output run = runWhile(dir, probeEntry(dir, "Port", R"([")" + condition + R"("])"), [&] {
    Sleep(2000);  // the point of the test: the port opens during the wait
    listen(server, 4);
  });
  closesocket(server);
  WSACleanup();
  expectWaitedThenStarted(dir, run, condition, "is up");
}

TEST(WaitForE2e, AnEntryStartsOnceAProgramStartedLaterRuns) {
  Scratch dir;
  const std::string stamp = std::to_string(GetTickCount());
  const std::string vpn = dir.copyOf(windowFixtureExe(), "VpnClient" + stamp + ".exe");
  // Any case, and a wildcard, as the window filters match.
  const std::string condition = "process:vpnclient" + stamp + "*";
  OwnedHandle fixture;
  Output run = runWhile(dir, probeEntry(dir, "Mail", R"([")" + condition + R"("])"), [&] {
    Sleep(2000);  // the point of the test: the program starts during the wait
    fixture = startProgram(
        vpn, "--record \"" + (dir / "vpn.txt") + "\" --lifetime 30000 --visible 0 --invisible 0",
        dir.path(), environmentBlock({}, {}));
  });
  if (fixture.valid()) TerminateProcess(fixture.get(), 0);
  expectWaitedThenStarted(dir, run, condition, "is running");
}

// An entry whose condition never holds gives up after its time-out with an
// error line and does not start; the entry that waits for it goes on.
TEST(WaitForE2e, ATimeOutGivesUpAndTheEntryAfterItStarts) {
  Scratch dir;
  const std::string condition = "path:" + forwardSlashes(dir / "never");
  writeWhole(
      dir / "startlets.json",
      R"({"entries":[)" +
          probeEntry(dir, "Gone", R"([")" + condition + R"("])", R"(,"waitfortimeout":1500)") +
          "," + probeEntry(dir, "Next", "null", R"(,"after":["Gone"])") + "]}");
  Output run = runStartlets(dir.path(), {"PROBE_RECORD=" + (dir / "probe.txt")});
  EXPECT_EQ(run.status, 4) << run.out << run.err;
  const std::vector<std::string> errors = messages(run.err);
  ASSERT_EQ(errors.size(), 1u) << run.err;
  EXPECT_EQ(errors[0].rfind("Gave up waiting after ", 0), 0u) << errors[0];
  EXPECT_TRUE(
      errors[0].ends_with(" seconds; still unmet: " + condition + "; not starting or adopting"))
      << errors[0];
  EXPECT_LT(positionOf(run.log, "Gave up waiting after "), messages(run.log).size()) << run.log;
  EXPECT_LT(positionOf(run.out, kY + "'Gone' failed to start; going on after "),
            messages(run.out).size())
      << run.out;
  // Only the second entry's program started.
  EXPECT_TRUE(waitForLine(dir / "probe.txt", "done")) << run.out;
  EXPECT_EQ(recordCount(dir / "probe.txt", "done"), 1) << run.out;
  EXPECT_EQ(positionOf(run.out, kY + "Not running, starting with command '" +
                                    forwardSlashes(dir / "Gone_probe.exe")),
            messages(run.out).size())
      << run.out;
  EXPECT_LT(positionOf(run.out, "Finished in "), messages(run.out).size());
  EXPECT_TRUE(messages(run.out).back().ends_with(
      " seconds: 2 entries, 1 started, 0 already running, 0 disabled, 1 failed to start; 1 error"))
      << run.out;
}

// A malformed condition stops the run at start-up; --check shows whether
// each condition holds now.
TEST(WaitForE2e, AMalformedConditionStopsTheRunAndCheckShowsEachCondition) {
  Scratch dir;
  writeWhole(dir / "startlets.json",
             R"({"entries":[)" + probeEntry(dir, "Bad", R"(["host:::1:8080"])") + "]}");
  Output bad = runStartlets(dir.path());
  EXPECT_EQ(bad.status, 3) << bad.out << bad.err;
  EXPECT_EQ(messages(bad.err),
            std::vector<std::string>{
                "Error checking entry 1 'Bad': waitfor: 'host:::1:8080': an IPv6 address goes in "
                "brackets before the port, e.g. host:[::1]:8080"});

  const std::string here = "path:" + forwardSlashes(dir.path());
  const std::string missing = "path:" + forwardSlashes(dir / "missing");
  writeWhole(dir / "startlets.json",
             R"({"entries":[)" +
                 probeEntry(dir, "Check", R"([")" + here + R"(",")" + missing + R"("])") + "]}");
  Output check = runStartlets(dir.path(), {}, {}, "--check");
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  const std::vector<std::string> lines = splitLines(check.out);
  const auto at = std::find(lines.begin(), lines.end(),
                            "    waits up to 60.00 seconds, before it adopts or starts, for:");
  ASSERT_GE(std::distance(at, lines.end()), 3) << check.out;
  EXPECT_EQ(std::vector<std::string>(at + 1, at + 3),
            (std::vector<std::string>{"        " + here + ": holds now",
                                      "        " + missing + ": does not hold now"}))
      << check.out;
}

}  // namespace
}  // namespace startlets::e2e
