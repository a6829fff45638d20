/*
 * Turns an entry's written wait conditions into a plan, then polls the desktop until they have
 * come true or time runs out. Parsing happens first and touches no system state: waitPlanOf checks
 * the timeout and passes each text to parseWaitCondition, and the first error ends it. Afterwards
 * waitForConditions hands the plan's conditions to checkConditions, keeps those that fail, and
 * repeats the check with that shrinking list. States and conditions are matched by position alone,
 * so both lists must keep the same order.
 */
#include "startlets/run/wait_conditions.hpp"

#include <algorithm>
#include <optional>

#include "startlets/desktop/process_map.hpp"
#include "startlets/launch/expand_variables.hpp"
#include "startlets/log/colors.hpp"
#include "startlets/text/format.hpp"
#include "startlets/text/wildcard.hpp"

namespace startlets {
namespace {

struct KindName {
  std::string_view prefix;  // lower case, without the colon
  WaitKind kind;
};
// Prefixes here must stay lower case: the comparison folds only the written text, so an upper-case
// letter in this table would never match.
constexpr KindName kKinds[] = {
    {"path", WaitKind::path}, {"host", WaitKind::host}, {"process", WaitKind::process}};

// Folds `text` only; `lower` is compared as it stands. The size test comes first because
// std::equal takes no end for `lower` and would read past it when `text` is longer.
bool sameAsciiIgnoringCase(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

// "'host:x'" with control characters shown escaped.
std::string quotedCondition(std::string_view text) {
  return concat("'", visibleControls(text), "'");
}

// The port of a host condition: decimal digits only, 1 to 65535.
std::optional<std::uint16_t> portOf(std::string_view digits) {
  // Five digits cap the value at 99999, so the sum below cannot overflow. Leading zeros count
  // towards the five: "00993" gives 993, "000993" is refused.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// "<name>:<port>" or "[<IPv6 address>]:<port>" into the condition.
Status parseHost(std::string_view rest, std::string_view text, WaitCondition& condition) {
  const std::string quoted = quotedCondition(text);
  const auto noPort = [&] {
    return Error{concat(quoted,
                        " has no port: write host:<name>:<port>, e.g. "
                        "host:mail.example.com:993")};
  };
  const auto unbracketed = [&] {
    return Error{concat(quoted,
                        ": an IPv6 address goes in brackets before the port, e.g. "
                        "host:[::1]:8080")};
  };
  std::string_view name;
  std::string_view afterName;
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return unbracketed();
    // For "[::1]:8080" the bracket closes at index 4, so the name is "::1" and ":8080" remains.
    // The colon stays in `afterName` in both branches, which lets one test below find a missing
    // port.
    name = rest.substr(1, close - 1);
    afterName = rest.substr(close + 1);
  } else {
    const std::size_t colon = rest.find(':');
    // Without a colon, substr with npos takes the whole rest as the name, and the empty
    // `afterName` leads to the missing port error.
    name = rest.substr(0, colon);
    afterName = colon == std::string_view::npos ? std::string_view() : rest.substr(colon);
    // A second colon: an address such as ::1 written without brackets.
    if (afterName.find(':', 1) != std::string_view::npos) return unbracketed();
  }
  // Also catches text between the bracket and the port, as in "[::1]8080".
  if (!afterName.starts_with(':')) return noPort();
  if (name.empty()) {
    return Error{concat(quoted,
                        " names no host: write host:<name>:<port>, e.g. "
                        "host:mail.example.com:993")};
  }
  const std::string_view port = afterName.substr(1);
  const auto number = portOf(port);
  if (!number) {
    return Error{
        concat(quoted, ": the port '", visibleControls(port), "' is not a number from 1 to 65535")};
  }
  // Written only after every check has passed, so an error leaves target and port untouched.
  condition.target = std::string(name);
  condition.port = *number;
  return Ok();
}

}  // namespace

Result<WaitCondition> parseWaitCondition(std::string_view text) {
  // Splits at the first colon only, so "path:D:\data" keeps its drive colon in the rest.
  const std::size_t colon = text.find(':');
  const KindName* kind = nullptr;
  if (colon != std::string_view::npos) {
    for (const KindName& candidate : kKinds) {
      if (sameAsciiIgnoringCase(text.substr(0, colon), candidate.prefix)) kind = &candidate;
    }
  }
  // Covers both a text without a colon and an unknown prefix. Past this point `colon` is a real
  // position, which the substr below relies on.
  if (!kind) {
    return Error{concat(quotedCondition(text),
                        " is not path:, host: or process: followed by what to wait for")};
  }
  WaitCondition condition;
  condition.kind = kind->kind;
  // Shown in log lines: a control character in it must not break a line.
  condition.text = visibleControls(text);
  const std::string_view rest = text.substr(colon + 1);
  if (condition.kind == WaitKind::host) {
    if (Status host = parseHost(rest, text, condition); !host) return host.error();
    return condition;
  }
  if (rest.empty()) {
    return Error{concat(quotedCondition(text), " names no ",
                        condition.kind == WaitKind::path ? "path" : "program")};
  }
  // The target keeps the raw characters, since it is what gets looked up; only `text` is escaped
  // for display.
  condition.target = std::string(rest);
  return condition;
}

Result<WaitPlan> waitPlanOf(const Entry& entry) {
  WaitPlan plan;
  plan.expand = entry.Expand;
  // Checked before looking at the conditions, so a timeout out of range is an error even for an
  // entry that waits for nothing.
  if (entry.WaitForTimeout < 0 || entry.WaitForTimeout > kMaxWaitForTimeoutMs) {
    return Error{concat("waitfortimeout: ", entry.WaitForTimeout,
                        " is not a number of milliseconds from 0 to ", kMaxWaitForTimeoutMs,
                        " (one day)")};
  }
  plan.timeoutMs = entry.WaitForTimeout;
  if (!entry.WaitFor) return plan;
  // An absent list means no wait and returned above; a list that is present but empty is an error.
  if (entry.WaitFor->empty()) {
    return Error{"waitfor: lists no condition: give at least one, or leave it out"};
  }
  for (const std::string& text : *entry.WaitFor) {
    auto condition = parseWaitCondition(text);
    if (!condition) return Error{concat("waitfor: ", condition.error().message)};
    plan.conditions.push_back(std::move(condition.value()));
  }
  return plan;
}

std::vector<ConditionState> checkConditions(const std::vector<WaitCondition>& conditions,
                                            bool expand, Desktop& desktop) {
  // The program names of the process list, read at the first program asked for.
  std::optional<Result<std::vector<std::string>>> programs;
  // Keeps a failure as well as a list, so several process conditions share one read and one error.
  // The cache lasts for one call, so each later check reads the processes afresh.
  const auto programNames = [&]() -> const Result<std::vector<std::string>>& {
    if (!programs) {
      auto list = desktop.processList();
      if (!list) {
        programs.emplace(list.error());
      } else {
        std::vector<std::string> names;
        for (const ProcessEntry32W& process : list.value()) {
          names.push_back(exeNameToUtf8(process.szExeFile));
        }
        programs.emplace(std::move(names));
      }
    }
    return *programs;
  };

  std::vector<ConditionState> states;
  for (const WaitCondition& condition : conditions) {
    ConditionState state;
    switch (condition.kind) {
      case WaitKind::path: {
        // Expanded at every check rather than once at parsing; log lines go on showing the path as
        // written.
        const std::string path =
            expand ? expandVariables(condition.target, desktop) : condition.target;
        state.holds = desktop.fileKind(path) != FileKind::missing;
        break;
      }
      case WaitKind::host: {
        // Hosts are tried one after another, so their waits add up: three that do not answer can
        // take about 6 seconds per check.
        const Status connected =
            desktop.tcpConnects(condition.target, condition.port, kHostConnectMs);
        state.holds = connected.ok();
        if (!connected) state.why = connected.error().message;
        break;
      }
      case WaitKind::process: {
        const auto& names = programNames();
        if (!names) {
          // A list that cannot be read leaves the condition unmet with its reason, so the wait
          // goes on and tries again.
          state.why = names.error().message;
        } else {
          state.holds = std::any_of(
              names.value().begin(), names.value().end(),
              [&](const std::string& name) { return wildcardMatch(condition.target, name); });
        }
        break;
      }
    }
    states.push_back(std::move(state));
  }
  return states;
}

std::string conditionUpText(const WaitCondition& condition) {
  switch (condition.kind) {
    case WaitKind::path:
      return concat(condition.text, " exists");
    case WaitKind::host:
      return concat(condition.text, " is up");
    case WaitKind::process:
      break;
  }
  return concat(condition.text, " is running");
}

WaitOutcome waitForConditions(const WaitPlan& plan, Desktop& desktop, LogChannel& log,
                              LogChannel& errors) {
  if (plan.conditions.empty()) return WaitOutcome::nothingToWaitFor;
  const std::int64_t start = desktop.steadyMilliseconds();
  // The conditions not met at the latest check, with why.
  std::vector<WaitCondition> unmet;
  std::vector<std::string> why;
  // Rebuilds `unmet` and `why` together, so that why[i] belongs to unmet[i] in the final error
  // line.
  const auto keepUnmet = [&](const std::vector<WaitCondition>& checked,
                             const std::vector<ConditionState>& states, bool reportUp) {
    std::vector<WaitCondition> still;
    why.clear();
    for (std::size_t i = 0; i < checked.size(); ++i) {
      if (!states[i].holds) {
        still.push_back(checked[i]);
        why.push_back(states[i].why);
      } else if (reportUp) {
        log.print(concat(kGreen, conditionUpText(checked[i]), " after ",
                         delaySecondsText(desktop.steadyMilliseconds() - start), " seconds",
                         kReset));
      }
    }
    unmet = std::move(still);
  };
  // Conditions that hold already get no line of their own, as nothing was waited for.
  keepUnmet(plan.conditions, checkConditions(plan.conditions, plan.expand, desktop), false);
  if (unmet.empty()) return WaitOutcome::nothingToWaitFor;

  std::string waitingFor;
  for (const WaitCondition& condition : unmet) {
    waitingFor += concat(waitingFor.empty() ? "" : ", ", condition.text);
  }
  log.print(concat("Waiting for ", waitingFor, " (up to ", delaySecondsText(plan.timeoutMs),
                   " seconds)"));
  // Checks fall on whole seconds from the start, however long a check took
  // (a host that does not answer takes up to kHostConnectMs).
  for (std::int64_t round = 1; !unmet.empty(); ++round) {
    const std::int64_t now = desktop.steadyMilliseconds();
    // Tested after a check and before the next sleep, so a condition that comes up at the very
    // last check still counts as met. A timeout of 0 gives up right after the first check.
    if (now - start >= plan.timeoutMs) {
      std::string stillUnmet;
      for (std::size_t i = 0; i < unmet.size(); ++i) {
        stillUnmet += concat(i == 0 ? "" : ", ", unmet[i].text,
                             why[i].empty() ? "" : concat(" (", why[i], ")"));
      }
      errors.print(concat("Gave up waiting after ", delaySecondsText(now - start),
                          " seconds; still unmet: ", stillUnmet, "; not starting or adopting"));
      return WaitOutcome::gaveUp;
    }
    // With a timeout of 2500 and checks of 300 ms, the sleeps are 700, 700 and 200 ms, so checks
    // start at 1000, 2000 and finally 2500.
    const std::int64_t next = std::min(start + round * kWaitForPollMs, start + plan.timeoutMs);
    desktop.sleepMilliseconds(next - now);
    // Only what is still unmet is checked again. A condition that held once is not looked at any
    // more, so `met` means that each held at some check, not that all hold at the same moment.
    const std::vector<WaitCondition> checked = unmet;
    keepUnmet(checked, checkConditions(checked, plan.expand, desktop), true);
  }
  return WaitOutcome::met;
}

}  // namespace startlets
