// What an entry waits for before it adopts or starts its program
// ("waitfor", "waitfortimeout"): a path that exists (a network share, a
// removable disk), a host that takes TCP connections (the network or the
// VPN is up), a program that runs. Read once into the plan; the wait runs in
// the entry's turn, after the entries it waits for and its start delay.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "startlets/config/records.hpp"
#include "startlets/log/log_channel.hpp"
#include "startlets/platform/desktop.hpp"
#include "startlets/result.hpp"

namespace startlets {

// The longest "waitfortimeout": one day, in milliseconds. A longer wait at
// logon is a mistake rather than a plan.
inline constexpr std::int64_t kMaxWaitForTimeoutMs = 24 * 60 * 60 * 1000;
// How often the unmet conditions are checked again.
inline constexpr std::int64_t kWaitForPollMs = 1000;
// How long one check of a host may take, name resolution included.
inline constexpr std::int64_t kHostConnectMs = 2000;

enum class WaitKind { path, host, process };

struct WaitCondition {
  WaitKind kind = WaitKind::path;
  std::string text;  // as written, for the lines: "host:mail.example.com:993"
  // The path; the host name or address (an IPv6 address without its
  // brackets); or the program's name pattern (* and ?, without regard to
  // case, as the window filters match).
  std::string target;
  std::uint16_t port = 0;  // a host's
};

struct WaitPlan {
  std::vector<WaitCondition> conditions;  // empty: the entry waits for nothing
  std::int64_t timeoutMs = 0;
  // Whether a path's %NAME% is expanded, as the entry's own path is
  // (the entry's "expand").
  bool expand = true;
};

// One condition as written: "path:<path>", "host:<name>:<port>" (an IPv6
// address in brackets: "host:[::1]:8080") or "process:<pattern>"; the kind
// in any case. The error says what is wrong with it and quotes it.
Result<WaitCondition> parseWaitCondition(std::string_view text);

// "waitfor" and "waitfortimeout" of `entry`, checked; the error starts with
// the key ("waitfor: 'host:x' has no port ...").
Result<WaitPlan> waitPlanOf(const Entry& entry);

// Whether each condition holds now, in order: for one that does not, why
// (the system's message for a host; for a path or a program, empty: it is
// not there). The process list is read once, and only when a program is
// asked for; a host check takes up to kHostConnectMs.
struct ConditionState {
  bool holds = false;
  std::string why;
};
std::vector<ConditionState> checkConditions(const std::vector<WaitCondition>& conditions,
                                            bool expand, Desktop& desktop);

// "path:D:\ exists", "host:x:993 is up", "process:vpn.exe is running".
std::string conditionUpText(const WaitCondition& condition);

enum class WaitOutcome {
  nothingToWaitFor,  // no conditions, or all held at the first check
  met,               // all held after a wait
  gaveUp,            // the time ran out first
};

// Checks the plan's conditions every kWaitForPollMs until all hold or its
// time runs out, on the desktop's clock. Writes "Waiting for <the unmet
// ones> (up to S seconds)" in `log` when one is unmet at first, then a line
// as each comes up; nothing when all hold at once. When the time runs out,
// an error line in `errors` names those still unmet.
WaitOutcome waitForConditions(const WaitPlan& plan, Desktop& desktop, LogChannel& log,
                              LogChannel& errors);

}  // namespace startlets
