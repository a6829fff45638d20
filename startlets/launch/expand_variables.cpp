/*
 * Replaces "%NAME%" in an entry's texts with values read through the System seam, in one
 * left-to-right pass over each text. The functions that take an entry apply this under its Expand
 * switch and return copies, so the configured entry stays as written. The predicates look only at
 * the form of a text and read no environment, so their answer does not depend on which variables
 * are set.
 */
#include "startlets/launch/expand_variables.hpp"

#include <algorithm>

namespace startlets {

std::string expandVariables(std::string_view text, System& system) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('%', at);
    // Without an opening "%", close becomes npos too, because open + 1 would wrap round to 0; the
    // one test below then covers both cases.
    const std::size_t close = open == std::string_view::npos ? open : text.find('%', open + 1);
    if (close == std::string_view::npos) break;
    out.append(text.substr(at, open - at));
    const std::string name(text.substr(open + 1, close - open - 1));
    const std::optional<std::string> value = name.empty() ? std::nullopt : system.getenv(name);
    if (value) {
      out.append(*value);
      at = close + 1;
    } else {
      // The closing "%" may open the next name, as in the system's own
      // expansion: "%UNSET%TEMP%" keeps "%UNSET" and expands "%TEMP%".
      out.append(text.substr(open, close - open));
      // The loop still advances, because close lies beyond open and so beyond the old position.
      at = close;
    }
  }
  out.append(text.substr(at));
  return out;
}

bool holdsVariableName(std::string_view text) {
  std::size_t previous = text.find('%');
  while (previous != std::string_view::npos) {
    const std::size_t next = text.find('%', previous + 1);
    if (next == std::string_view::npos) return false;
    // In "%%A%" the first pair is empty, so the second "%" becomes the opener and A counts.
    if (next > previous + 1) return true;
    previous = next;
  }
  return false;
}

bool holdsVariableNames(const Entry& entry) {
  if (holdsVariableName(entry.Path) || holdsVariableName(entry.Workdir) ||
      holdsVariableName(entry.Commandline)) {
    return true;
  }
  const std::vector<std::string> flags = entry.Flags.value_or(std::vector<std::string>{});
  return std::any_of(flags.begin(), flags.end(),
                     [](const std::string& flag) { return holdsVariableName(flag); });
}

std::string expandedPath(const Entry& entry, System& system) {
  return entry.Expand ? expandVariables(entry.Path, system) : entry.Path;
}

Entry withVariablesExpanded(const Entry& entry, System& system) {
  if (!entry.Expand) return entry;
  Entry expanded = entry;
  expanded.Path = expandVariables(entry.Path, system);
  expanded.Workdir = expandVariables(entry.Workdir, system);
  expanded.Commandline = expandVariables(entry.Commandline, system);
  if (expanded.Flags) {
    for (std::string& flag : *expanded.Flags) flag = expandVariables(flag, system);
  }
  return expanded;
}

}  // namespace startlets
