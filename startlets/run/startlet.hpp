// The runner of one enabled entry: adopts or starts its program, waits the
// entry's delay, then minimises, closes or clicks the windows of its
// processes, optionally waiting for a window first and watching for new ones
// afterwards. Each runner lives on a thread of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "startlets/config/records.hpp"
#include "startlets/desktop/process_map.hpp"
#include "startlets/launch/launch_plan.hpp"
#include "startlets/log/log_channel.hpp"
#include "startlets/platform.hpp"
#include "startlets/run/click_offset.hpp"
#include "startlets/run/completion_counter.hpp"
#include "startlets/run/readiness.hpp"
#include "startlets/run/window_actions.hpp"

namespace startlets {

// What every runner uses besides its own record: the desktop, the clock of
// its entry log, and the process-wide log channels.
struct RunnerServices {
  Desktop& desktop;
  Clock& clock;
  Logs logs;
  std::vector<LogSink*> entryLogSinks;  // standard output
};

// How far a runner got with its program, for the run's summary.
enum class RunnerOutcome { notRun, adopted, started, startFailed };

// The runner record: a copy of the entry (its fields are the runner's own),
// the runner's log, its snapshot, the shared counter and its action list.
struct Startlet : Entry {
  Startlet(const Entry& entry, std::shared_ptr<const ProcessMap> snapshot,
           CompletionCounter& counter, RunnerServices& services);

  // Gives the runner its colour and entry log (on the driver's thread).
  void Init();
  // The runner's whole life: its turn (the entries it waits for and its
  // start delay), launch or adoption, delay, post-launch actions, then
  // completion on the counter. Whatever happens on the way, the post-launch
  // phase runs, the entry is marked ready and the counter is told.
  void Run();

  // How far the runner got; the driver reads it once the runner is done.
  RunnerOutcome outcome = RunnerOutcome::notRun;
  // The runner's place in the order of starts; set by the driver.
  StartTurn turn;

 private:
  // What the runner knows of a window that it acted on, for the watch.
  enum class Handled { closedOrClicked, minimisePending, minimised };

  // Adopts the running instances or starts the program and waits the delay.
  void adoptOrLaunch();
  // After the launch: rescan for the further names and the child processes,
  // wait for a window, act on every process, then watch.
  void postStartlet();
  // Adds a fresh snapshot's processes of the further names (and, with
  // `Children`, the descendants of the entry's own processes) to the action
  // list. `quiet` leaves out the progress lines and logs only newcomers.
  bool rescan(bool quiet);
  // The action name that applies to a process of the action list.
  const std::string& actionOf(const ProcAction& target) const;
  bool windowFiltersSet() const;
  // The first action-list record of a process, or null when it has none.
  const ProcAction* recordOf(std::uint32_t pid) const;
  // When a window that fails the filters gets its line in the entry log:
  // never (while waiting), always (the actions), or the first time only
  // (the watch looks at the same windows again and again).
  enum class Report { never, always, once };
  // Whether the window passes the title and class filters.
  bool passesFilters(WindowHandle window, Report report);
  // The first visible window of the entry's processes that passes the
  // filters, if any.
  std::optional<WindowHandle> firstMatchingWindow();
  void waitForWindow();
  void watchWindows();
  // Whether the runner may act on the windows of process `pid`: not when it
  // runs with higher rights than startlets, which the error log then says,
  // once per process.
  bool mayActOn(std::uint32_t pid);
  // "4312 (editor.exe)", or "4312" for a process the snapshot does not name.
  std::string processLabel(std::uint32_t pid) const;
  // Applies the action to every window of one process: lists the windows,
  // acts on the visible ones that pass the filters and notes each invisible
  // one. Parameters the action cannot use are an error line and nothing is
  // listed.
  void actOnProcess(const WindowAction& action, const ProcAction& target);
  // Applies the action to one visible window that passed the filters; an
  // error goes to the error log. Notes the window for the watch.
  void actOn(const WindowAction& action, const ClickOffset& offset, WindowHandle window);

  // "&{{entry values} 0x.. 0x.. 0x.. [{action pid} ...]}".
  std::string recordText() const;

  // Owned by the runner; made by Init.
  std::unique_ptr<LogChannel> log;
  // The driver's snapshot, shared by all runners, until a rescan replaces it
  // with one of the runner's own.
  std::shared_ptr<const ProcessMap> processes;
  // Counts the runners still at work; told when this one is done.
  CompletionCounter& completion;
  // The processes to act on, in order, each with its action (empty: the
  // entry's own).
  std::vector<ProcAction> pidActions;

  RunnerServices& services_;
  // The processes the runner adopted or started, before any rescan.
  std::vector<std::uint32_t> ownPids_;
  std::map<WindowHandle, Handled> handled_;
  // Windows whose filter result the entry log has shown (or could have).
  std::set<WindowHandle> reportedFilteredOut_;
  // The answer of mayActOn for each process asked about.
  std::map<std::uint32_t, bool> mayActOn_;
};

}  // namespace startlets
