// The runner of one enabled entry: adopts or starts its program, waits the
// entry's delay, then minimises, closes or clicks the windows of its
// processes, optionally waiting for a window first and watching for new ones
// afterwards. Each runner lives on a thread of its own. Its processes are
// its ProcessFamily's to find, its windows its WindowWatch's to act on and
// keep; the runner holds the order of the steps.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "startlets/config/records.hpp"
#include "startlets/desktop/click_offset.hpp"
#include "startlets/desktop/process_map.hpp"
#include "startlets/desktop/window_actions.hpp"
#include "startlets/launch/launch_plan.hpp"
#include "startlets/log/error_tally.hpp"
#include "startlets/log/log_channel.hpp"
#include "startlets/log/watched_sink.hpp"
#include "startlets/platform/desktop.hpp"
#include "startlets/run/completion_counter.hpp"
#include "startlets/run/entry_plan.hpp"
#include "startlets/run/process_family.hpp"
#include "startlets/run/readiness.hpp"
#include "startlets/run/wait_conditions.hpp"
#include "startlets/run/window_watch.hpp"

namespace startlets {

// What every runner uses besides its own record: the desktop, the clock of
// its entry log, and the process-wide log channels.
struct RunnerServices {
  Desktop& desktop;
  Clock& clock;
  Logs logs;
  std::vector<LogSink*> entryLogSinks;  // standard output
  // "main.log", when the run writes one: its refused lines are counted in
  // the run's last line.
  const WatchedSink* logFile = nullptr;
  // Observes the error channel, when the notices need to know what went
  // wrong.
  ErrorTally* errorTally = nullptr;
};

// How far a runner got with its program, for the run's summary.
enum class RunnerOutcome { notRun, adopted, started, startFailed };

class Startlet {
 public:
  // Made on the driver's thread, which gives the runner its colour and
  // entry log. `plan` must outlive the runner (the driver's prepared run
  // does); `snapshot` is the driver's process list, shared by all runners.
  Startlet(const EntryPlan& plan, std::shared_ptr<const ProcessMap> snapshot,
           CompletionCounter& counter, RunnerServices& services);

  // The runner's whole life: its turn (the entries it waits for, its start
  // delay and its "waitfor" conditions), launch or adoption, delay,
  // post-launch actions, then completion on the counter. Unless the
  // conditions' wait gives up (then the runner stops there), the post-launch
  // phase runs whatever happens on the way; the entry is always marked ready
  // and the counter told.
  void Run();

  // How far the runner got; the driver reads it once the runner is done.
  RunnerOutcome outcome = RunnerOutcome::notRun;
  // The runner's place in the order of starts; set by the driver.
  StartTurn turn;

  // The entry and the processes that the runner found, for whoever keeps
  // looking after the entry once the runner is done.
  const EntryPlan& plan() const { return plan_; }
  const ProcessFamily& family() const { return family_; }

 private:
  // Adopts the running instances or starts the program and waits the delay.
  void adoptOrLaunch();
  // After a start was asked for (a program's or a packaged app's): an error
  // line and a failed start, or the process joins the entry and the action
  // delay is waited.
  void followStart(const Result<std::uint32_t>& started);
  // The start of a document, folder or URL: the shell opens it; the process
  // it started is the entry's, or, when it handed the request to a running
  // program, that program's processes by name after the delay.
  void openThroughShell(const LaunchPlan& plan);
  // How a start's first line begins: "Not running, ", or "Not adopting, "
  // for an entry that adopts nothing.
  std::string_view notRunningText() const;
  // The working directory lines of a start.
  void logWorkdir(const LaunchPlan& plan);
  // A start that failed: the error line, and the entries that wait go on.
  void startFailed(const std::string& line);
  // The entry's action delay after a start, with its line.
  void waitActionDelay();
  // After the launch: rescan for the further names and the child processes,
  // wait for a window, act on every process, then watch.
  void postStartlet();
  // The first of `windows` that belongs to the entry's processes, is visible
  // and passes the filters, if any.
  std::optional<WindowHandle> firstMatchingWindow(const std::vector<TopLevelWindow>& windows);
  void waitForWindow();
  // Applies the action to every window of one process: lists the windows,
  // acts on the visible ones that pass the filters and notes each invisible
  // one. Parameters the action cannot use are an error line and nothing is
  // listed. A null action only places the windows.
  void actOnProcess(const WindowAction* action, const ProcAction& target);

  // "&{{entry values} 0x.. 0x.. 0x.. [{action pid} ...]}": the entry, the
  // addresses of the runner's log, process list and counter, and the action
  // list.
  std::string recordText() const;

  // The entry's checked values: the entry as written, its actions with
  // their click offsets, its placement and its start state.
  const EntryPlan& plan_;
  const Entry& entry_;
  RunnerServices& services_;
  // Counts the runners still at work; told when this one is done.
  CompletionCounter& completion_;
  LogChannel log_;
  ProcessFamily family_;
  WindowWatch windows_;
};

}  // namespace startlets
