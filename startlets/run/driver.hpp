// The program's spine after start-up: read and decode the configuration,
// check every entry's path, take the process snapshot, then run one runner
// per enabled entry, wait for all of them and sum the run up.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "startlets/config/decode.hpp"
#include "startlets/config/records.hpp"
#include "startlets/desktop/hot_key.hpp"
#include "startlets/desktop/process_map.hpp"
#include "startlets/run/entry_plan.hpp"
#include "startlets/run/run_notice.hpp"
#include "startlets/run/start_order.hpp"
#include "startlets/run/startlet.hpp"

namespace startlets {

enum ExitStatus : int {
  kExitCompleted = 0,      // the run completed and no error line was written
  kExitLogFileFailed = 1,  // "main.log" could not be created
  kExitBindingFailed = 2,  // the windowing functions could not be bound
  kExitDriverFailed = 3,   // configuration, path check or snapshot failed
  kExitRunnerErrors =
      4,           // the run completed but an error line was written (or main.log missed lines)
  kExitUsage = 5,  // the command line was not understood
  kExitRegistrationFailed = 6,  // the logon registration could not be changed
};

// "settle" when the file does not give it, and the most it may be: longer
// than any dock or monitor takes to come up, short enough that windows put
// back still follow the change that moved them.
inline constexpr std::int64_t kDefaultSettleMs = 2000;
inline constexpr std::int64_t kMaxSettleMs = 600000;

// "STARTLETS_PATH" when set, even to an empty value; else "startlets.json".
std::string configurationPath(System& system);

// A configuration that was read and decoded, whose entries were checked
// into their plans (the order of starts included) and whose paths all
// exist, and the process snapshot taken after the check.
struct PreparedRun {
  std::vector<EntryPlan> plans;
  std::shared_ptr<const ProcessMap> snapshot;
  // The file's keys that name nothing the program reads (a run skips them;
  // --check warns of them).
  std::vector<UnknownKey> unknownKeys;
  // This computer's name, read only when some entry gives "computers".
  std::string computerName;
  // How long the monitors must stay the same before windows are put back.
  std::int64_t settleMs = kDefaultSettleMs;
  bool settleGiven = false;  // the file gives "settle"
  // The hot key that puts windows back; nullopt when the file gives none.
  std::optional<HotKey> hotKey;
  // When the windowless program shows a notice after a run.
  NotifyWhen notify = NotifyWhen::errors;
  bool notifyGiven = false;  // the file gives "notify"
};

// Reads and decodes the configuration at `path`, checks "settle",
// "hotkey" and "notify", the order of starts,
// every entry's values (into its plan) and every entry's path (with its environment
// variables expanded), reads the computer name when an entry needs it, and
// takes the snapshot. A failure writes its one line to the error channel and
// gives nullopt. `progress` adds the general log's progress lines ("Parsing
// startlets: ..." and the three after it).
std::optional<PreparedRun> prepareRun(RunnerServices& services, const std::string& path,
                                      bool progress);

// What the runners did, for the run's last line.
struct RunSummary {
  int entries = 0;
  int started = 0;
  int adopted = 0;
  int disabled = 0;
  int skipped = 0;  // not for this computer
  int failedToStart = 0;
};

// What comes after a run's last line, for a run that goes on (a resident
// instance): gets the prepared run (which it may keep: moved, its plans stay
// where the runners see them), the runners (done), and how the run went,
// and returns the exit status of the whole.
using AfterRun = std::function<int(
    PreparedRun& prepared, std::vector<std::unique_ptr<Startlet>>& runners, const RunReport& run)>;

// Runs the driver on the configuration at `path` and returns the exit status
// (0, 3 or 4). A run that got as far as the runners ends with a summary
// line, after which `afterRun`, when given, goes on. `report`, when given,
// gets how the run went.
int runDriver(RunnerServices& services, const std::string& path, const AfterRun& afterRun = {},
              RunReport* report = nullptr);

// Reports disabled entries and those not for this computer, starts a runner
// thread per other entry in file order and returns when all of them are
// done. `finished`, when given, gets the runners once they are done.
RunSummary processStartlets(const PreparedRun& prepared, RunnerServices& services,
                            std::vector<std::unique_ptr<Startlet>>* finished = nullptr);

// "Finished in 12.41 seconds: 6 entries, 2 started, 2 already running, 1
// disabled, 1 failed to start; 1 error"; "..., 1 disabled, 2 skipped, ..."
// when entries were skipped.
std::string summaryText(const RunSummary& summary, std::int64_t elapsedMilliseconds,
                        std::uint64_t errors);

}  // namespace startlets
