// The processes a runner acts on: the adopted or started ones, the processes
// of the further names ("procs") and, with "children", every descendant
// found below them. It keeps the action list (each process with the action
// that applies to it), decides when a look at the windows needs a fresh
// process list, and answers whether the runner may act on a process.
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
#include "startlets/log/log_channel.hpp"
#include "startlets/platform/desktop.hpp"
#include "startlets/run/entry_plan.hpp"

namespace startlets {

class ProcessFamily {
 public:
  // `plan` must outlive the family; `log` is the entry log, `errors` the
  // error channel.
  ProcessFamily(const EntryPlan& plan, std::shared_ptr<const ProcessMap> snapshot, Desktop& desktop,
                LogChannel& log, LogChannel& errors);

  // The latest process list: the driver's snapshot, shared by all runners,
  // until a rescan (or a wait for other entries) replaces it with one of the
  // runner's own. Null after a failed rescan.
  const ProcessMap* processes() const { return processes_.get(); }
  void useSnapshot(std::shared_ptr<const ProcessMap> snapshot) { processes_ = std::move(snapshot); }

  // The running processes named `procname` in the latest list, each listed
  // (once) for the entry's action and joined to the family; nullopt when
  // none runs. The pids come as the list holds them, repeats included.
  std::optional<std::vector<std::uint32_t>> adoptRunning(const std::string& procname);
  // The same for an entry's packaged app ("app"): the processes whose app
  // ID is the entry's, by process ID; nullopt when none runs. Reads the app
  // ID of every process of the list that it has not judged yet.
  std::optional<std::vector<std::uint32_t>> adoptRunningApp();
  // Lists the started process for the entry's action and joins it.
  void addStarted(std::uint32_t pid);
  // The executable name of the entry's own processes, by which refreshFrom
  // finds new ones: "procname" unless this names another (a document's
  // associated program, launch/target_kind.hpp executableNameOf).
  void useExecutableName(std::string name) { executableName_ = std::move(name); }

  // Adds a fresh process list's processes of the further names (and, with
  // `Children`, the descendants of the family) to the action list: a process
  // gets each distinct action of its listings once, in the order of the
  // listings. `quiet` leaves out the progress lines and logs only newcomers.
  // False when the list could not be taken (an error line says why).
  bool rescan(bool quiet);
  // Carries on where `finished` (a runner's family of the same entry, done)
  // left off: its executable name, its action list, its family and the
  // processes it judged.
  void continueFrom(const ProcessFamily& finished);
  // Brings the family up to date with a process list that the caller took
  // (one list shared among entries): forgets the processes that ended, and
  // lists the new processes of the executable name (useExecutableName), of the
  // further names and, with "children", the new descendants, each with a
  // "Found new process" line when `announce`. The list is the family's
  // latest from now on.
  void refreshFrom(std::shared_ptr<const ProcessMap> list, bool announce);
  // From now on, looks at the windows take fresh process lists when needed
  // (with `Procs` or `Children`).
  void startRefreshing();
  // After a look at the windows: takes a fresh process list when the look
  // calls for one (see processListNeeded). A failed list stops the refreshes.
  void lookedAt(const std::vector<TopLevelWindow>& windows);

  // The processes to act on, in order, each with its action (empty: the
  // entry's own); a process is listed once per distinct action that applies.
  const std::vector<ProcAction>& actions() const { return pidActions_; }
  // The first action-list record of a process, or null when it has none.
  const ProcAction* recordOf(std::uint32_t pid) const;
  // The checked action that applies to a process of the action list.
  const ActionPlan& actionOf(const ProcAction& target) const;
  // Whether the windows of a process that has no action are placed all the
  // same: the entry places windows and names no action for the process.
  bool placesWithoutAction(const ProcAction& target) const;
  // The actions of a process's records that act on its windows, in list
  // order; null for a record that only places them.
  std::vector<const ActionPlan*> watchedActionsOf(std::uint32_t pid) const;

  // Whether the runner may act on the windows of process `pid`: not when it
  // runs with higher rights than startlets, which the error log then says,
  // once per process.
  bool mayActOn(std::uint32_t pid);
  // "4312 (editor.exe)", or "4312" for a process the list does not name.
  std::string processLabel(std::uint32_t pid) const;

 private:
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

  // Lists the list's processes of the further names and, with "children",
  // the family's descendants, through rescan's rules: `progress` writes the
  // "Found N ..." lines, `announce` a line for each process not known yet.
  void listFurtherProcesses(bool progress, bool announce);
  // Adds a process to the family, found now.
  void joinFamily(std::uint32_t pid, std::optional<std::uint64_t> created = std::nullopt);
  // Brings the family up to date with the process list: which members run,
  // and which IDs went to other processes.
  void updateFamily();
  // Adds the list's descendants of the family to the family and the action
  // list, through `add`; returns how many `add` took.
  std::size_t findDescendants(const std::function<bool(const ProcAction&, std::string_view)>& add);
  // Whether the look's windows call for a fresh process list: a window of a
  // process not judged yet, or (with `Children`) a young process of the
  // family running without a window, which may be a launcher about to start
  // the next program.
  bool processListNeeded(const std::vector<TopLevelWindow>& windows);
  // Whether the action that applies to `target` already applies to its
  // process through a record of the list.
  bool hasAction(const ProcAction& target) const;
  // The processes of the latest list that run the entry's packaged app, in
  // list order. Remembers the processes that do not, and forgets those that
  // left the list, so that a process's app ID is read once.
  std::vector<const ProcessMapNode*> appProcesses();
  // Lists each process for the entry's action (once) and joins it with the
  // others of the action list to the family; returns their IDs in order.
  std::vector<std::uint32_t> adopt(const std::vector<const ProcessMapNode*>& running);

  const EntryPlan& plan_;
  const Entry& entry_;
  Desktop& desktop_;
  LogChannel& log_;
  LogChannel& errors_;
  std::shared_ptr<const ProcessMap> processes_;
  std::string executableName_;
  std::vector<ProcAction> pidActions_;
  // Processes whose app ID was read and is not the entry's "app".
  std::set<std::uint32_t> notTheApp_;
  // The adopted or started processes first, then the descendants found.
  std::vector<FamilyMember> family_;
  // Whether looks take fresh process lists (a failed list stops them).
  bool refreshing_ = false;
  // Processes of the latest process list that are not the entry's, kept
  // while they own a window at every look: once all of its windows are gone,
  // a process may end and its ID go to a new process.
  std::set<std::uint32_t> otherPids_;
  // The answer of mayActOn for each process asked about.
  std::map<std::uint32_t, bool> mayActOn_;
};

}  // namespace startlets
