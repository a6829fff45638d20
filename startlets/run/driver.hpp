// The program's spine after start-up: read and decode the configuration,
// check every entry's path, take the process snapshot, then run one runner
// per enabled entry and wait for all of them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "startlets/desktop/process_map.hpp"
#include "startlets/run/startlet.hpp"
#include "startlets/config/records.hpp"

namespace startlets {

enum ExitStatus : int {
  kExitCompleted = 0,      // the run completed and no error line was written
  kExitLogFileFailed = 1,  // "main.log" could not be created
  kExitBindingFailed = 2,  // the windowing functions could not be bound
  kExitDriverFailed = 3,   // configuration, path check or snapshot failed
  kExitRunnerErrors = 4,   // the run completed but some error line was written
};

// "STARTLETS_PATH" when set, even to an empty value; else "startlets.json".
std::string configurationPath(System& system);

// Runs the driver and returns the exit status (0, 3 or 4).
int runDriver(RunnerServices& services);

// Reports disabled entries, starts a runner thread per enabled entry in file
// order and returns when all of them are done.
void processStartlets(const std::vector<Entry>& entries,
                      const std::shared_ptr<const ProcessMap>& snapshot, RunnerServices& services);

}  // namespace startlets
