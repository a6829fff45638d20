/*
 * Turns a configuration file into one run and its exit status. Everything is read and checked
 * first, and the first failure ends the attempt, so a bad entry is reported before a runner
 * exists. Then each entry that is to run gets a thread, in file order, while entries that are not
 * to run are marked on a shared board at once. The threads are joined before outcomes are counted.
 * The exit status rests on the error channel's line count and the log file's failed writes, so
 * both are read after the joins.
 */
#include "startlets/run/driver.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

#include "startlets/config/decode.hpp"
#include "startlets/desktop/placement.hpp"
#include "startlets/desktop/process_snapshot.hpp"
#include "startlets/launch/expand_variables.hpp"
#include "startlets/launch/launch_plan.hpp"
#include "startlets/launch/path_clean.hpp"
#include "startlets/launch/target_kind.hpp"
#include "startlets/run/readiness.hpp"
#include "startlets/text/format.hpp"

namespace startlets {
namespace {

// Only a count of exactly 1 takes the singular, so 0 reads "0 errors".
std::string counted(std::uint64_t count, std::string_view one, std::string_view many) {
  return concat(count, " ", count == 1 ? one : many);
}

}  // namespace

std::string configurationPath(System& system) {
  return system.getenv("STARTLETS_PATH").value_or("startlets.json");
}

std::optional<PreparedRun> prepareRun(RunnerServices& services, const std::string& path,
                                      bool progress) {
  LogChannel& general = services.logs.general;
  LogChannel& error = services.logs.error;

  auto text = readWholeFile(services.desktop, path);
  if (!text) {
    error.print(concat("Error reading startlets file: ", text.error().message));
    return std::nullopt;
  }
  // Printed before decoding, so the log holds the text even when the decoder then refuses it.
  if (progress) general.print(concat("Parsing startlets: ", text.value()));
  std::vector<UnknownKey> unknownKeys;
  auto startlets = decodeStartlets(text.value(), unknownKeys);
  if (!startlets) {
    error.print(concat("Error parsing startlets file: ", startlets.error().message));
    return std::nullopt;
  }
  PreparedRun prepared;
  if (auto settle = startlets.value().Settle) {
    // Both ends are allowed: 0 and 600000 pass, while -1 and 600001 end the preparation.
    // `settleGiven` is what tells a written 2000 from the default of 2000.
    if (*settle < 0 || *settle > kMaxSettleMs) {
      error.print(concat("Error checking settle: ", *settle,
                         " is not a number of milliseconds from 0 to ", kMaxSettleMs));
      return std::nullopt;
    }
    prepared.settleMs = *settle;
    prepared.settleGiven = true;
  }
  if (const auto& hotkey = startlets.value().Hotkey) {
    auto parsed = parseHotKey(*hotkey);
    if (!parsed) {
      error.print(concat("Error checking hotkey: ", visibleControls(parsed.error().message)));
      return std::nullopt;
    }
    prepared.hotKey = std::move(parsed.value());
  }
  if (const auto& notify = startlets.value().Notify) {
    auto parsed = parseNotifyWhen(*notify);
    if (!parsed) {
      error.print(concat("Error checking notify: ", parsed.error().message));
      return std::nullopt;
    }
    prepared.notify = parsed.value();
    prepared.notifyGiven = true;
  }
  // A file that gives no list of entries is treated like one with an empty list.
  const std::vector<Entry> entries = startlets.value().Entries.value_or(std::vector<Entry>{});
  // Resolved before the plans are made, because planEntries hands each plan its own item of this
  // order.
  auto order = resolveStartOrder(entries);
  if (!order) {
    error.print(concat("Error checking order: ", visibleControls(order.error().message)));
    return std::nullopt;
  }
  // Every entry's values are checked before anything is started, disabled
  // entries too, as the paths are.
  auto plans = planEntries(entries, order.value(), unknownKeys);
  if (!plans) {
    error.print(concat("Error checking ", plans.error().message));
    return std::nullopt;
  }
  prepared.plans = std::move(plans.value());
  // Moved only now, since planEntries has to read the list first: it refuses an unknown key inside
  // a layout and lets the others pass.
  prepared.unknownKeys = std::move(unknownKeys);

  if (progress) general.print("Validating paths of startlets");
  // The computer name is not read until after this loop, so an entry meant for another computer
  // also needs a path that exists on this one.
  for (const Entry& entry : entries) {
    // A packaged app has no path: the system knows where it is.
    if (!entry.App.empty()) continue;
    // The expanded and cleaned form serves this test only; the entry keeps
    // its path as written.
    const std::string expanded = expandedPath(entry, services.desktop);
    // A URL names no file: the program that answers it is found when it
    // is opened.
    if (urlScheme(expanded)) continue;
    const std::string path = cleanPath(expanded);
    // The system reads a path only up to a NUL, so such a path would pass
    // the test for one file and start another.
    if (path.find('\0') != std::string::npos) {
      error.print(concat("Error checking path: stat ", visibleNul(path),
                         ": the path contains a NUL character"));
      return std::nullopt;
    }
    if (auto exists = checkPath(services.desktop, "stat", path); !exists) {
      error.print(concat("Error checking path: ", exists.error().message));
      return std::nullopt;
    }
  }

  // An entry that gives "computers" counts even when it is disabled. If none gives it, the name
  // stays empty and cannot fail the run.
  if (std::any_of(entries.begin(), entries.end(),
                  [](const Entry& entry) { return entry.Computers.has_value(); })) {
    auto name = services.desktop.computerName();
    if (!name) {
      error.print(concat("Error reading the computer name: ", name.error().message));
      return std::nullopt;
    }
    prepared.computerName = std::move(name.value());
  }

  // Looks through the plans already moved into `prepared`, so it must be used after that move.
  // What no plan asks for stays unset or unknown, and notRunningBecause lets neither keep an entry
  // from running.
  const auto asks = [&prepared](auto holds) {
    return std::any_of(prepared.plans.begin(), prepared.plans.end(), holds);
  };
  if (asks([](const EntryPlan& plan) { return plan.conditions.days.has_value(); })) {
    prepared.moment.weekday = services.desktop.localWeekday();
  }
  if (asks([](const EntryPlan& plan) { return plan.conditions.power.has_value(); })) {
    prepared.moment.power = services.desktop.powerSource();
  }

  if (progress) general.print("Building process map");
  auto snapshot = BuildProcessMap(services.desktop);
  if (!snapshot) {
    error.print(concat("Error building process map: ", snapshot.error().message));
    return std::nullopt;
  }
  // One snapshot is shared by all runners. It is const because their threads read it at the same
  // time, and shared so that it lives as long as its last holder.
  prepared.snapshot = std::make_shared<const ProcessMap>(std::move(snapshot.value()));
  return prepared;
}

int runDriver(RunnerServices& services, const std::string& path, const AfterRun& afterRun,
              RunReport* report) {
  // Taken before the preparation, so the time in the summary includes reading and checking the
  // file, not just the runners' work.
  const std::int64_t begin = services.desktop.steadyMilliseconds();
  std::optional<PreparedRun> prepared = prepareRun(services, path, true);
  if (!prepared) {
    // No runner exists at this point, so the report has no entries and no summary text, and
    // `afterRun` is not called.
    if (report) *report = RunReport{kExitDriverFailed, false, 0, ""};
    return kExitDriverFailed;
  }

  services.logs.general.print("Processing startlets");
  std::vector<std::unique_ptr<Startlet>> runners;
  const RunSummary summary = processStartlets(*prepared, services, &runners);
  // processStartlets has joined its threads by now, so lines written by the runners are in this
  // count. Read earlier, it could miss errors and give the wrong exit status.
  const std::uint64_t errors = services.logs.error.lineCount();
  const std::uint64_t missing = services.logFile ? services.logFile->failedWrites() : 0;
  std::string last = summaryText(summary, services.desktop.steadyMilliseconds() - begin, errors);
  // Only a log that lost lines says so: the line is otherwise as it was.
  if (missing > 0)
    last += concat("; ", counted(missing, "line", "lines"), " missing from main.log");
  services.logs.general.print(last);
  // Either an error line or a lost log line is enough to turn 0 into 4.
  const int status = errors == 0 && missing == 0 ? kExitCompleted : kExitRunnerErrors;
  // The count is of entries that got a runner, including those whose start failed: 6 entries with
  // 1 disabled and 2 skipped give 3.
  const RunReport run{status, true, summary.entries - summary.disabled - summary.skipped, last};
  // Filled before `afterRun` goes on, so the report tells how the run itself went even when
  // `afterRun` returns another status.
  if (report) *report = run;
  return afterRun ? afterRun(*prepared, runners, run) : status;
}

// The computer is tested before the day and the power, so an entry that fails on several counts is
// reported as not for this computer.
std::optional<std::string> skippedBecause(const EntryPlan& plan, const PreparedRun& prepared) {
  if (!runsOnComputer(plan.entry, prepared.computerName)) {
    return concat("not for this computer (", prepared.computerName, ")");
  }
  return notRunningBecause(plan.conditions, prepared.moment);
}

// Each plan ends up in one place of the summary: disabled, skipped, or the outcome of its runner.
// With 1 disabled, 2 started, 2 adopted and 1 failed, the entries come to 6.
RunSummary processStartlets(const PreparedRun& prepared, RunnerServices& services,
                            std::vector<std::unique_ptr<Startlet>>* finished) {
  RunSummary summary;
  summary.entries = static_cast<int>(prepared.plans.size());
  CompletionCounter wg;
  // Outlives every runner thread: they are all joined below.
  std::vector<std::string> names;
  // Disabled and skipped entries are named too, so that an index into the plans is also the index
  // on the board.
  for (const EntryPlan& plan : prepared.plans) names.push_back(plan.entry.Name);
  ReadinessBoard board(std::move(names), services.desktop);
  std::vector<std::unique_ptr<Startlet>> runners;
  std::vector<std::thread> threads;
  for (std::size_t index = 0; index < prepared.plans.size(); ++index) {
    const EntryPlan& plan = prepared.plans[index];
    const Entry& entry = plan.entry;
    if (entry.Disabled) {
      services.logs.general.print(
          concat(kYellow, "Startlet disabled: ", entryFieldsText(entry), kReset));
      ++summary.disabled;
      // An entry that never runs must still be marked, or runners that come after it would have
      // nothing to end their wait.
      board.markReady(index, Readiness::disabled);
      continue;
    }
    if (const auto why = skippedBecause(plan, prepared)) {
      services.logs.general.print(
          concat(kYellow, "Startlet ", *why, ": ", entryFieldsText(entry), kReset));
      ++summary.skipped;
      // The same computer test as in skippedBecause separates the two cases: `skipped` for another
      // computer, `notNow` for a day or power that does not fit.
      board.markReady(index, runsOnComputer(entry, prepared.computerName) ? Readiness::notNow
                                                                          : Readiness::skipped);
      continue;
    }
    runners.push_back(std::make_unique<Startlet>(plan, prepared.snapshot, wg, services));
    // The runner lives on the heap, so this pointer stays good when the vector grows and when it
    // is moved to `finished`.
    Startlet* runner = runners.back().get();
    // The board ends with this call, but the runner may live on through `finished`. The pointer in
    // `turn` is therefore good only until the threads are joined.
    runner->turn = StartTurn{&board, index, plan.after};
    // Counted before the thread starts, so a quick runner cannot count itself off first. If the
    // thread cannot be made, the handler below takes the count back.
    wg.add(1);
    try {
      // The pointer is captured by value, because the local variable is gone at the next pass of
      // the loop. The scope is opened inside the new thread and lasts for the whole of Run.
      threads.emplace_back([runner] {
        const ErrorTally::EntryScope scope(runner->plan().entry.Name);
        runner->Run();
      });
    } catch (const std::system_error& failure) {
      // Out of threads: this entry cannot run, the others go on, also
      // those that wait for it.
      services.logs.error.print(
          concat("Error starting runner for ", entry.Name, ": ", failure.what()));
      // The runner stays in `runners` without a thread, so its outcome is still counted below.
      board.markReady(index, Readiness::startFailed);
      wg.done();
    }
  }
  // After the joins no other thread of this run writes to the runners, so their outcomes can be
  // read without a lock.
  for (std::thread& thread : threads) thread.join();
  for (const auto& runner : runners) {
    switch (runner->outcome) {
      case RunnerOutcome::started:
        ++summary.started;
        break;
      case RunnerOutcome::adopted:
        ++summary.adopted;
        break;
      // A runner that never got to start its program counts as a failed start, just like one that
      // tried.
      case RunnerOutcome::startFailed:
      case RunnerOutcome::notRun:
        ++summary.failedToStart;
        break;
    }
  }
  // Handed over last, since the loop above still needs the runners.
  if (finished) *finished = std::move(runners);
  return summary;
}

std::string summaryText(const RunSummary& summary, std::int64_t elapsedMilliseconds,
                        std::uint64_t errors) {
  return concat(
      "Finished in ", delaySecondsText(elapsedMilliseconds),
      " seconds: ", counted(static_cast<std::uint64_t>(summary.entries), "entry", "entries"), ", ",
      summary.started, " started, ", summary.adopted, " already running, ", summary.disabled,
      " disabled, ", summary.skipped > 0 ? concat(summary.skipped, " skipped, ") : std::string(),
      summary.failedToStart, " failed to start; ", counted(errors, "error", "errors"));
}

}  // namespace startlets
