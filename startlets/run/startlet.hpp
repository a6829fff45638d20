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
#include <unordered_map>
#include <vector>

#include "startlets/config/records.hpp"
#include "startlets/desktop/placement.hpp"
#include "startlets/desktop/process_map.hpp"
#include "startlets/launch/launch_plan.hpp"
#include "startlets/log/log_channel.hpp"
#include "startlets/log/watched_sink.hpp"
#include "startlets/platform/desktop.hpp"
#include "startlets/desktop/click_offset.hpp"
#include "startlets/run/completion_counter.hpp"
#include "startlets/run/entry_plan.hpp"
#include "startlets/run/readiness.hpp"
#include "startlets/desktop/window_actions.hpp"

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
};

// How far a runner got with its program, for the run's summary.
enum class RunnerOutcome { notRun, adopted, started, startFailed };

// The runner record: a copy of the entry (its fields are the runner's own),
// the runner's log, its snapshot, the shared counter and its action list.
struct Startlet : Entry {
  // `plan` must outlive the runner (the driver's prepared run does).
  Startlet(const EntryPlan& plan, std::shared_ptr<const ProcessMap> snapshot,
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
  // What the runner knows of a window that it acted on, for the watch
  // (closedOrClicked: also a window that was only placed). A minimise
  // request is pending until the window is seen minimised; one that
  // is not seen carried out within two looks is made again, a bounded number
  // of times in a row, after which the window is given up.
  enum class Handled { closedOrClicked, minimisePending, minimised, givenUp };
  struct HandledWindow {
    Handled state = Handled::closedOrClicked;
    int looksPending = 0;     // looks since the pending request
    int minimiseRetries = 0;  // requests made again since last seen minimised
  };

  // A process of the family: the adopted or started processes and every
  // descendant found below them. Each stays a root of the search for
  // descendants after it ended, so that a chain of launchers that each start
  // the next and end is followed to its end.
  struct FamilyMember {
    std::uint32_t pid = 0;
    // When it was created, as read while it ran; nullopt when unknown.
    std::optional<std::uint64_t> created;
    std::int64_t foundAtMs = 0;  // the steady clock when found
    bool running = true;         // in the latest process list
  };
  // What the runner remembers of a window seen at a look.
  struct SeenWindow {
    std::optional<std::uint32_t> owner;
    std::optional<std::string> className;  // a window keeps its class for life
    std::uint64_t look = 0;                // the latest look that saw it
  };

  // Adopts the running instances or starts the program and waits the delay.
  void adoptOrLaunch();
  // After the launch: rescan for the further names and the child processes,
  // wait for a window, act on every process, then watch.
  void postStartlet();
  // Adds a fresh snapshot's processes of the further names (and, with
  // `Children`, the descendants of the family) to the action list: a process
  // gets each distinct action of its listings once, in the order of the
  // listings. `quiet` leaves out the progress lines and logs only newcomers.
  bool rescan(bool quiet);
  // The checked action that applies to a process of the action list.
  const ActionPlan& actionOf(const ProcAction& target) const;
  // Whether the windows of a process that has no action are placed all the
  // same: the entry places windows and names no action for the process.
  bool placesWithoutAction(const ProcAction& target) const;
  // Adds a process to the family, found now.
  void joinFamily(std::uint32_t pid, std::optional<std::uint64_t> created = std::nullopt);
  // Brings the family up to date with the snapshot: which members run, and
  // which IDs went to other processes.
  void updateFamily();
  // Adds the snapshot's descendants of the family to the family and the
  // action list, through `add`; returns how many `add` took.
  std::size_t findDescendants(const std::function<bool(const ProcAction&, std::string_view)>& add);
  // One look at the desktop while waiting or watching: every top-level window
  // with its owner (remembered for windows seen before). With `Procs` or
  // `Children`, a fresh process list comes first when it is needed.
  std::vector<TopLevelWindow> lookAtWindows();
  // Whether the look's windows call for a fresh process list: a window of a
  // process not judged yet, or (with `Children`) a young process of the
  // family running without a window, which may be a launcher about to start
  // the next program.
  bool processListNeeded(const std::vector<TopLevelWindow>& windows);
  bool windowFiltersSet() const;
  // The first action-list record of a process, or null when it has none.
  const ProcAction* recordOf(std::uint32_t pid) const;
  // Whether the action that applies to `target` already applies to its
  // process through a record of the list.
  bool hasAction(const ProcAction& target) const;
  // The actions of a process's records that act on its windows, in list
  // order; null for a record that only places them.
  std::vector<const ActionPlan*> watchedActionsOf(std::uint32_t pid) const;
  // When a window that fails the filters gets its line in the entry log:
  // never (while waiting), always (the actions), or the first time only
  // (the watch looks at the same windows again and again).
  enum class Report { never, always, once };
  // Whether the window passes the title and class filters.
  bool passesFilters(WindowHandle window, Report report);
  // The first of `windows` that belongs to the entry's processes, is visible
  // and passes the filters, if any.
  std::optional<WindowHandle> firstMatchingWindow(const std::vector<TopLevelWindow>& windows);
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
  // listed. A null action only places the windows.
  void actOnProcess(const WindowAction* action, const ProcAction& target);
  // Applies the action to one visible window that passed the filters, after
  // placing the window when the entry places windows and it was not placed
  // yet; an error goes to the error log. Notes the window for the watch. A
  // null action only places the window.
  void actOn(const WindowAction* action, const ClickOffset& offset, WindowHandle window);

  // "&{{entry values} 0x.. 0x.. 0x.. [{action pid} ...]}".
  std::string recordText() const;

  // Owned by the runner; made by Init.
  std::unique_ptr<LogChannel> log;
  // The driver's snapshot, shared by all runners, until a rescan replaces it
  // with one of the runner's own.
  std::shared_ptr<const ProcessMap> processes;
  // Counts the runners still at work; told when this one is done.
  CompletionCounter& completion;
  // The entry's checked values: its actions with their click offsets, its
  // placement and its start state.
  const EntryPlan& plan_;
  // The processes to act on, in order, each with its action (empty: the
  // entry's own); a process is listed once per distinct action that applies.
  std::vector<ProcAction> pidActions;
  // The watch's look at a window that it minimised before: notes it
  // minimised, or minimises it again (through `action`) when it was restored
  // or is still not minimised two looks after the request.
  void keepMinimised(const WindowAction& action, WindowHandle window, HandledWindow& known);

  // ---- placement ----
  // A placed window: the visible frame and state it was given, and how
  // often the watch placed it again.
  struct PlacedWindow {
    Rect frame;
    WindowShow show = WindowShow::normal;
    int replacements = 0;
    bool leftAlone = false;  // not placed, did not stay, or placed again too often
  };
  // Places the window as the entry asks, right before its action (nothing
  // when the entry asks for no placement), with an entry line, and keeps
  // where it went for the watch. A window that did not get there, or could
  // not be placed, is left alone by the watch. Returns false when the
  // window no longer exists.
  bool placeWindow(WindowHandle window);
  // The watch's look at a window acted on before: places again one that
  // left its place or state, up to kMaxReplacements times.
  // `stateFromAction`: the window's action sets its state itself (it
  // minimises), so the state is not compared.
  void keepInPlace(WindowHandle window, bool stateFromAction);
  PlacementRequest placement_;
  std::map<WindowHandle, PlacedWindow> placed_;
  bool monitorWarned_ = false;
  // ---- end of placement ----

  RunnerServices& services_;
  // The adopted or started processes first, then the descendants found.
  std::vector<FamilyMember> family_;
  // Whether looks take fresh process lists (a failed list stops them).
  bool refreshing_ = false;
  // Processes of the latest process list that are not the entry's, kept
  // while they own a window at every look: once all of its windows are gone,
  // a process may end and its ID go to a new process.
  std::set<std::uint32_t> otherPids_;
  std::uint64_t looks_ = 0;
  std::unordered_map<WindowHandle, SeenWindow> seen_;
  std::map<WindowHandle, HandledWindow> handled_;
  // Windows whose filter result the entry log has shown (or could have).
  std::set<WindowHandle> reportedFilteredOut_;
  // The answer of mayActOn for each process asked about.
  std::map<std::uint32_t, bool> mayActOn_;
};

}  // namespace startlets
