/*
 * Tracks which processes an entry owns by keeping two lists in step with the latest process list:
 * pidActions_, the records of process and action, and family_, the roots below which descendants
 * are searched. Processes come in by adoption, by a start, or out of a newer list. With a newer
 * list, the family is settled first, then the further names and the descendants are recorded, and
 * what remains becomes otherPids_. After a look at the windows, those known strangers and the
 * young members without a window decide whether another list is taken. The methods that search the
 * list need processes_ to be set.
 */
#include "startlets/run/process_family.hpp"

#include <algorithm>
#include <utility>

#include "startlets/desktop/integrity.hpp"
#include "startlets/desktop/process_snapshot.hpp"
#include "startlets/desktop/process_tree.hpp"
#include "startlets/launch/packaged_app.hpp"
#include "startlets/text/format.hpp"

namespace startlets {
namespace {

// How long a process of the family that runs without a window of its own
// makes every look take a fresh process list: a launcher starts the next
// program within this time, or shows a window, or waits for what it started.
// Afterwards only a window of an unknown process does.
constexpr std::int64_t kLauncherLookMs = 10000;

}  // namespace

// entry_ is bound to the plan's entry before executableName_ reads "procname" through it, so the
// order of the two members matters.
ProcessFamily::ProcessFamily(const EntryPlan& plan, std::shared_ptr<const ProcessMap> snapshot,
                             Desktop& desktop, LogChannel& log, LogChannel& errors)
    : plan_(plan),
      entry_(plan.entry),
      desktop_(desktop),
      log_(log),
      errors_(errors),
      processes_(std::move(snapshot)),
      executableName_(entry_.Procname) {}

std::optional<std::vector<std::uint32_t>> ProcessFamily::adoptRunning(const std::string& procname) {
  const ProcessMap::NodeList* running = processes_->findByName(procname);
  if (!running) return std::nullopt;
  return adopt({running->begin(), running->end()});
}

std::optional<std::vector<std::uint32_t>> ProcessFamily::adoptRunningApp() {
  const std::vector<const ProcessMapNode*> running = appProcesses();
  if (running.empty()) return std::nullopt;
  return adopt(running);
}

std::vector<std::uint32_t> ProcessFamily::adopt(const std::vector<const ProcessMapNode*>& running) {
  std::vector<std::uint32_t> pids;
  for (const ProcessMapNode* node : running) {
    const std::uint32_t pid = node->Proc.th32ProcessID;
    // A repeated process gets one record but keeps its repeats in the result: 40, 40 gives one
    // record and {40, 40}.
    if (!recordOf(pid)) pidActions_.push_back(ProcAction{"", pid});
    pids.push_back(pid);
  }
  // Goes over the whole action list, so a process recorded before this call becomes a root too.
  for (const ProcAction& target : pidActions_) joinFamily(target.PID);
  return pids;
}

std::vector<const ProcessMapNode*> ProcessFamily::appProcesses() {
  std::vector<const ProcessMapNode*> found;
  if (entry_.App.empty()) return found;
  // Forgets IDs that left the list before judging anything; a new process that later gets such an
  // ID would otherwise be passed over without being asked.
  std::erase_if(notTheApp_, [this](std::uint32_t pid) { return !processes_->Map->count(pid); });
  for (const auto& [pid, node] : *processes_->Map) {
    // Only a negative answer is remembered. A process that does run the app is asked again at each
    // call.
    if (notTheApp_.count(pid)) continue;
    if (runsApp(desktop_, pid, entry_.App)) {
      found.push_back(node);
    } else {
      notTheApp_.insert(pid);
    }
  }
  return found;
}

void ProcessFamily::addStarted(std::uint32_t pid) {
  pidActions_.push_back(ProcAction{"", pid});
  joinFamily(pid);
}

bool ProcessFamily::rescan(bool quiet) {
  // Without further names or children there is nothing to add: this counts as success, takes no
  // list and leaves processes_ as it was.
  if (!entry_.Procs && !entry_.Children) return true;
  if (!quiet && entry_.Procs) log_.print("Scanning for additional procs");
  if (!quiet && !entry_.Procs) log_.print("Scanning for child processes");
  auto fresh = BuildProcessMap(desktop_);
  if (!fresh) {
    // A quiet failure keeps the older list in use, while one with progress lines drops it, so
    // callers of processes() must expect null after that.
    if (!quiet) processes_.reset();
    errors_.print(concat("Error building process map: ", fresh.error().message));
    return false;
  }
  processes_ = std::make_shared<const ProcessMap>(std::move(fresh.value()));
  // Must come before the listing below: a member whose ID went to another process has to leave the
  // family first, or that stranger's children would be taken for the entry's.
  if (entry_.Children) updateFamily();
  listFurtherProcesses(!quiet, quiet);
  return true;
}

// processes_, notTheApp_ and refreshing_ are not carried over: this family works with its own
// list, judges app IDs anew, and takes no lists after looks until startRefreshing is called.
void ProcessFamily::continueFrom(const ProcessFamily& finished) {
  executableName_ = finished.executableName_;
  pidActions_ = finished.pidActions_;
  family_ = finished.family_;
  otherPids_ = finished.otherPids_;
  mayActOn_ = finished.mayActOn_;
}

void ProcessFamily::refreshFrom(std::shared_ptr<const ProcessMap> list, bool announce) {
  processes_ = std::move(list);
  // Settles reused IDs first. Their old records go, so if the new process also has the entry's
  // executable name, the loop below finds it without a record and lists it as new.
  updateFamily();
  // Only the records of ended processes go. Their family members stay, as children started before
  // the end must still be found.
  std::erase_if(pidActions_,
                [this](const ProcAction& target) { return !processes_->Map->count(target.PID); });
  // The answer belongs to the process, not to the number, so an ID that comes back later has its
  // rights read again.
  std::erase_if(mayActOn_,
                [this](const auto& known) { return !processes_->Map->count(known.first); });
  // The entry's own processes: by executable name, and those of its app.
  std::vector<const ProcessMapNode*> own = appProcesses();
  if (const ProcessMap::NodeList* running = processes_->findByName(executableName_)) {
    // Processes found by name go before those of the app. One that is in both groups is listed
    // once, as the second time it already has a record.
    own.insert(own.begin(), running->begin(), running->end());
  }
  for (const ProcessMapNode* node : own) {
    const std::uint32_t pid = node->Proc.th32ProcessID;
    if (recordOf(pid)) continue;
    if (announce) log_.print(concat("Found new process ", pid, " (", node->Name, ")"));
    pidActions_.push_back(ProcAction{"", pid});
    joinFamily(pid);
  }
  listFurtherProcesses(false, announce);
}

void ProcessFamily::listFurtherProcesses(bool progress, bool announce) {
  // One record per process and distinct action: a process listed again (by
  // `procname` and `procs` alike, or found through `procs` and as a child)
  // gets the action of the new listing after the others, unless that action
  // already applies to it (a window is not clicked twice).
  auto add = [&](const ProcAction& target, std::string_view name) {
    // Read before the record is added, so a known process that gains a second action is recorded
    // without being announced as new.
    const bool known = recordOf(target.PID) != nullptr;
    if (known && hasAction(target)) return false;
    if (announce && !known) log_.print(concat("Found new process ", target.PID, " (", name, ")"));
    pidActions_.push_back(target);
    return true;
  };

  if (entry_.Procs) {
    std::size_t added = 0;
    for (const std::string& name : *entry_.Procs) {
      const ProcessMap::NodeList* nodes = processes_->findByName(name);
      if (!nodes) continue;
      for (const ProcessMapNode* node : *nodes) {
        // add returns a bool, so this counts records taken: a known process with a new action
        // counts, a repeated listing does not.
        added += add(ProcAction{entry_.ProcsAction, node->Proc.th32ProcessID}, node->Name);
      }
    }
    if (progress) log_.print(concat("Found ", added, " additional procs"));
  }
  if (entry_.Children) {
    const std::size_t added = findDescendants(add);
    if (progress) log_.print(concat("Found ", added, " child processes"));
  }
  // Rebuilt last, when both listings have made their records. Done earlier, it would count the
  // entry's new processes among the strangers.
  otherPids_.clear();
  for (const auto& [pid, node] : *processes_->Map) {
    if (!recordOf(pid)) otherPids_.insert(pid);
  }
}

void ProcessFamily::startRefreshing() { refreshing_ = entry_.Procs || entry_.Children; }

void ProcessFamily::lookedAt(const std::vector<TopLevelWindow>& windows) {
  // The test for a needed list also prunes otherPids_, which is why it runs only while refreshing
  // is on.
  if (!refreshing_ || !processListNeeded(windows)) return;
  refreshing_ = rescan(true);  // a failed list is reported once
  // A window whose owner the list does not hold (it has just ended) is
  // judged too, or it would call for a list at every look.
  for (const TopLevelWindow& window : windows) {
    if (!recordOf(window.ownerPid)) otherPids_.insert(window.ownerPid);
  }
}

// Callers that give no creation time leave it unknown; updateFamily fills it in at the next list
// that holds the process.
void ProcessFamily::joinFamily(std::uint32_t pid, std::optional<std::uint64_t> created) {
  family_.push_back(FamilyMember{pid, created, desktop_.steadyMilliseconds(), true});
}

void ProcessFamily::updateFamily() {
  // A member's ID that shows up again after it ended, or with another
  // creation time, now belongs to another process: neither a root nor the
  // entry's any more.
  std::erase_if(family_, [&](FamilyMember& member) {
    const bool running = processes_->Map->count(member.pid) > 0;
    if (running) {
      const std::optional<std::uint64_t> current = desktop_.processCreationTime(member.pid);
      // Either sign is enough: the member was missing from an earlier list, or both times are
      // known and differ, such as 1000 then and 1500 now. A time that cannot be read proves
      // nothing, so the member stays.
      if (!member.running || (member.created && current && *current != *member.created)) {
        std::erase_if(pidActions_, [&](const ProcAction& pida) { return pida.PID == member.pid; });
        return true;
      }
      if (!member.created) member.created = current;
    }
    // An ended member is kept with its creation time, which findDescendants still needs to check
    // its children against.
    member.running = running;
    return false;
  });
}

std::size_t ProcessFamily::findDescendants(
    const std::function<bool(const ProcAction&, std::string_view)>& add) {
  std::map<std::uint32_t, std::optional<std::uint64_t>> created;
  std::vector<std::uint32_t> roots;
  // Ended members are roots too. The IDs are copied because the loop below adds to family_ while
  // it runs.
  for (const FamilyMember& member : family_) roots.push_back(member.pid);
  // The guard against reused IDs compares a child with its parent as it was
  // when found, also when the parent has ended since.
  auto creationTime = [&](std::uint32_t pid) -> std::optional<std::uint64_t> {
    for (const FamilyMember& member : family_) {
      if (member.pid == pid) return member.created;
    }
    // For processes outside the family the time is read once per call, and a failed read is
    // remembered as well.
    auto known = created.find(pid);
    if (known == created.end())
      known = created.emplace(pid, desktop_.processCreationTime(pid)).first;
    return known->second;
  };
  std::size_t added = 0;
  for (const std::uint32_t pid : descendantsOf(*processes_, roots, creationTime)) {
    // Joins before the record is offered to add, so a process already listed through `procs` still
    // becomes a root for later searches.
    joinFamily(pid, creationTime(pid));
    const auto node = processes_->Map->find(pid);
    added += add(ProcAction{"", pid}, node != processes_->Map->end() ? node->second->Name : "");
  }
  return added;
}

bool ProcessFamily::processListNeeded(const std::vector<TopLevelWindow>& windows) {
  std::set<std::uint32_t> owners;
  bool unknownOwner = false;
  for (const TopLevelWindow& window : windows) {
    owners.insert(window.ownerPid);
    if (!recordOf(window.ownerPid) && !otherPids_.count(window.ownerPid)) unknownOwner = true;
  }
  // A stranger without a window in this look is forgotten. If its ID owns a window later, that
  // counts as unknown and calls for a new list.
  std::erase_if(otherPids_, [&owners](std::uint32_t pid) { return !owners.count(pid); });
  if (unknownOwner) return true;
  if (!entry_.Children) return false;
  const std::int64_t now = desktop_.steadyMilliseconds();
  return std::any_of(family_.begin(), family_.end(), [&](const FamilyMember& member) {
    // A member found at 5000 ms without a window calls for a list at each look until 14999; at
    // 15000 its age is no longer below the limit.
    return member.running && !owners.count(member.pid) && now - member.foundAtMs < kLauncherLookMs;
  });
}

// The pointer leads into pidActions_ and is good only until that list next changes.
const ProcAction* ProcessFamily::recordOf(std::uint32_t pid) const {
  const auto found = std::find_if(pidActions_.begin(), pidActions_.end(),
                                  [pid](const ProcAction& target) { return target.PID == pid; });
  return found == pidActions_.end() ? nullptr : &*found;
}

const ActionPlan& ProcessFamily::actionOf(const ProcAction& target) const {
  return plan_.actionFor(target.Action);
}

// A name that matches no action is not empty, so such a process is not placed by this rule.
bool ProcessFamily::placesWithoutAction(const ProcAction& target) const {
  return plan_.places() && actionOf(target).name.empty();
}

// Compares the names after the plan has resolved them. With "action" and "procsaction" both
// "close", a record with an empty action already covers one that says "close".
bool ProcessFamily::hasAction(const ProcAction& target) const {
  return std::any_of(pidActions_.begin(), pidActions_.end(), [&](const ProcAction& listed) {
    return listed.PID == target.PID && actionOf(listed).name == actionOf(target).name;
  });
}

std::vector<const ActionPlan*> ProcessFamily::watchedActionsOf(std::uint32_t pid) const {
  std::vector<const ActionPlan*> actions;
  for (const ProcAction& target : pidActions_) {
    if (target.PID != pid) continue;
    const ActionPlan& planned = actionOf(target);
    // A record that only places yields a plan with an empty name; one with an unknown action name
    // is left out.
    if (planned.action || placesWithoutAction(target)) actions.push_back(&planned);
  }
  return actions;
}

bool ProcessFamily::mayActOn(std::uint32_t pid) {
  // Answering from the map keeps the error line to one per process and avoids reading its rights
  // at each look.
  if (const auto known = mayActOn_.find(pid); known != mayActOn_.end()) return known->second;
  const auto reason = higherRightsReason(desktop_, pid, desktop_.ownIntegrityLevel());
  if (reason) {
    errors_.print(
        concat("Process ", processLabel(pid), " ", *reason,
               ", so its windows cannot be minimised, closed or clicked and are left alone; "
               "start startlets with the same rights to act on them"));
  }
  mayActOn_[pid] = !reason;
  return !reason;
}

std::string ProcessFamily::processLabel(std::uint32_t pid) const {
  // The list can be null after a failed rescan, and a label is still wanted for messages then.
  if (processes_) {
    if (const auto node = processes_->Map->find(pid); node != processes_->Map->end()) {
      return concat(pid, " (", node->second->Name, ")");
    }
  }
  return concat(pid);
}

}  // namespace startlets
