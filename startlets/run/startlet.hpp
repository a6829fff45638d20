// The runner of one enabled entry: adopts or starts its program, waits the
// entry's delay, then minimises, closes or clicks the windows of its
// processes, optionally waiting for a window first and watching for new ones
// afterwards. Each runner lives on a thread of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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
  // The runner's whole life: launch or adoption, delay, post-launch actions,
  // then completion on the counter. Whatever happens on the way, the
  // post-launch phase runs and the counter is told.
  void Run();

  // After the launch: rescan for the further names and the child processes,
  // wait for a window, act on every process, then watch.
  void postStartlet();
  void hideWindows(const ProcAction& pida);
  void closeWindows(const ProcAction& pida);
  void clickWindows(const ProcAction& pida);

  // "&{{entry values} 0x.. 0x.. 0x.. [{action pid} ...]}".
  std::string recordText() const;

  // Owned by the runner; made by Init.
  std::unique_ptr<LogChannel> log;
  // The driver's snapshot, shared by all runners, until a rescan replaces it
  // with one of the runner's own.
  std::shared_ptr<const ProcessMap> processes;
  CompletionCounter& wg;
  std::vector<ProcAction> pidActions;
  RunnerOutcome outcome = RunnerOutcome::notRun;

 private:
  // What the runner knows of a window that it acted on, for the watch. A
  // minimise request is pending until the window is seen minimised; one that
  // is not seen carried out within two looks is made again, a bounded number
  // of times in a row, after which the window is given up.
  enum class Handled { closedOrClicked, minimisePending, minimised, givenUp };
  struct HandledWindow {
    Handled state = Handled::closedOrClicked;
    int looksPending = 0;     // looks since the pending request
    int minimiseRetries = 0;  // requests made again since last seen minimised
  };

  // Adopts the running instances or starts the program and waits the delay.
  void adoptOrLaunch();
  // Adds a fresh snapshot's processes of the further names (and, with
  // `Children`, the descendants of the entry's own processes) to the action
  // list. `quiet` leaves out the progress lines and logs only newcomers.
  bool rescan(bool quiet);
  // The action that applies to a record.
  const std::string& actionOf(const ProcAction& pida) const;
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
  // Minimises the window and notes the request as pending.
  void minimise(WindowHandle window);
  // The watch's look at a window that it minimised before: notes it
  // minimised, or minimises it again when it was restored or is still not
  // minimised two looks after the request.
  void keepMinimised(WindowHandle window, HandledWindow& known);
  // Clicks into the window; a position off the screen is an error line.
  void click(WindowHandle window, const ClickOffset& offset);
  // Lists the process's windows, applies `act` to the visible ones that pass
  // the filters and notes each invisible one with "Window <handle><note>".
  void actOnVisibleWindows(const ProcAction& pida, std::string_view heading,
                           std::string_view invisibleNote,
                           const std::function<void(WindowHandle)>& act);

  RunnerServices& services_;
  // The processes the runner adopted or started, before any rescan.
  std::vector<std::uint32_t> ownPids_;
  std::map<WindowHandle, HandledWindow> handled_;
  // Windows whose filter result the entry log has shown (or could have).
  std::set<WindowHandle> reportedFilteredOut_;
};

}  // namespace startlets
