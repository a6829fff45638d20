// The report of --check: entry by entry, what a run would do with the
// configuration as the system is now, without starting anything or touching
// a window.
#pragma once

#include <optional>
#include <string>

#include "startlets/log/log_channel.hpp"
#include "startlets/run/driver.hpp"

namespace startlets {

// The report's lines for a prepared configuration: disabled; not for this
// computer; already running (with the process IDs) and the actions that
// would follow; or the program that would be started (program, command line
// as passed, working directory, or why the start would fail) with its
// delay, actions, filters, waits and the placement of its windows (on the
// monitors as they are now). The computers an entry is for, whom it waits
// for and its start delay have lines of their own when given. Adopted
// processes that run with higher rights than startlets are named: the run
// would leave their windows alone.
// An entry that would fail (its program would not start, its action is
// unknown or its click offset cannot be read) gets "would fail" lines and is
// counted; keys that name nothing get yellow warnings, each with the key it
// most likely misspells.
struct CheckReport {
  std::string text;
  int failingEntries = 0;
};
CheckReport checkReport(const std::string& configPath, const PreparedRun& prepared,
                        Desktop& desktop);

// Runs the check: errors go to the error channel as a run would write them;
// the report goes to `out`. `registration`, when given, is a line about the
// logon registration to add at the end. Returns 0 when the configuration is
// valid, every path exists and no entry would fail; 4 when an entry would
// fail ("N entries would fail" ends the report); 3 when the configuration
// is not valid or a path is missing.
int runCheck(RunnerServices& services, const std::string& configPath, LogSink& out,
             const std::optional<std::string>& registration);

}  // namespace startlets
