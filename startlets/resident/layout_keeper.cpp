#include "startlets/resident/layout_keeper.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

#include "startlets/desktop/process_snapshot.hpp"
#include "startlets/launch/target_kind.hpp"
#include "startlets/log/colors.hpp"
#include "startlets/text/format.hpp"

namespace startlets {

LayoutKeeper::LayoutKeeper(const PreparedRun& prepared, RunnerServices& services,
                           const std::vector<std::unique_ptr<Startlet>>& runners)
    : services_(services) {
  // Resident lines go where the general log goes (main.log tells the day's
  // story), each with its entry's name.
  const std::vector<LogSink*> sinks = services.logs.general.sinks();
  for (const EntryPlan& plan : prepared.plans) {
    if (plan.entry.Disabled || skippedBecause(plan, prepared) || !plan.places()) {
      continue;
    }
    KeptEntry kept;
    kept.plan = &plan;
    kept.log = std::make_unique<LogChannel>(
        services.clock, "", concat(GenerateRandomAnsiColor(), plan.entry.Name, kReset, ": "),
        sinks);
    kept.family = std::make_unique<ProcessFamily>(plan, prepared.snapshot, services.desktop,
                                                  *kept.log, services.logs.error);
    kept.windows = std::make_unique<WindowWatch>(plan, *kept.family, services.desktop, *kept.log,
                                                 Logs{*kept.log, services.logs.error});
    const auto runner = std::find_if(runners.begin(), runners.end(),
                                     [&plan](const auto& run) { return &run->plan() == &plan; });
    // Without its runner, the entry's processes are the ones that run now,
    // a document's found by the name of the program that opens it, as its
    // runner would have found them.
    if (runner != runners.end()) {
      kept.family->continueFrom((*runner)->family());
    } else {
      if (plan.entry.Procname.empty() && plan.entry.App.empty()) {
        kept.family->useExecutableName(
            executableNameOf(plan.entry, shellTargetOf(services.desktop, plan.entry)));
      }
      kept.family->refreshFrom(prepared.snapshot, false);
    }
    kept_.push_back(std::move(kept));
  }
  for (const WindowHandle window : services.desktop.topLevelWindowHandles()) {
    if (services.desktop.isWindowVisible(window)) known_.insert(window);
  }
  knownAtLastSweep_ = known_.size();
  // The processes of now judged once, so that the looks ask nothing of the
  // hidden windows of the others (a failed list is an error line, and the
  // first window of a process not judged takes one again).
  if (!kept_.empty()) refreshProcesses();
}

std::shared_ptr<const ProcessMap> LayoutKeeper::refreshProcesses() {
  auto list = BuildProcessMap(services_.desktop);
  if (!list) {
    services_.logs.error.print(concat("Error building process map: ", list.error().message));
    return nullptr;
  }
  auto shared = std::make_shared<const ProcessMap>(std::move(list.value()));
  otherPids_.clear();
  for (KeptEntry& kept : kept_) kept.family->refreshFrom(shared, true);
  for (const auto& [pid, node] : *shared->Map) {
    if (!isEntryProcess(pid)) otherPids_.emplace(pid, std::nullopt);
  }
  return shared;
}

bool LayoutKeeper::isOtherProcess(std::uint32_t pid) {
  const auto other = otherPids_.find(pid);
  if (other == otherPids_.end()) return false;
  const std::optional<std::uint64_t> created = services_.desktop.processCreationTime(pid);
  if (!other->second) {
    other->second = created;
    return true;
  }
  if (created && *created != *other->second) {
    otherPids_.erase(other);
    return false;
  }
  return true;
}

bool LayoutKeeper::isEntryProcess(std::uint32_t pid) const {
  return std::any_of(kept_.begin(), kept_.end(),
                     [pid](const KeptEntry& kept) { return kept.family->recordOf(pid); });
}

std::optional<LayoutKeeper::PutBack> LayoutKeeper::putWindowsBack(
    const std::set<std::string>* onlyEntries) {
  auto chosen = [onlyEntries](const KeptEntry& kept) {
    return !onlyEntries || onlyEntries->count(kept.plan->entry.Name) > 0;
  };
  PutBack done;
  done.entries = static_cast<int>(std::count_if(kept_.begin(), kept_.end(), chosen));
  if (done.entries == 0) return done;
  if (!refreshProcesses()) return std::nullopt;
  const std::vector<TopLevelWindow> windows = services_.desktop.topLevelWindows();
  // Each entry's windows, chosen here; placing them waits for each window to
  // get there, so the entries place at the same time.
  std::vector<std::vector<WindowHandle>> toPlace(kept_.size());
  for (std::size_t index = 0; index < kept_.size(); ++index) {
    KeptEntry& kept = kept_[index];
    if (!chosen(kept)) continue;
    if (kept.family->actions().empty()) {
      ++done.notRunning;
      continue;
    }
    for (const TopLevelWindow& window : windows) {
      if (!kept.family->recordOf(window.ownerPid) ||
          !services_.desktop.isWindowVisible(window.handle) ||
          !kept.windows->passesFilters(window.handle, WindowWatch::Report::never) ||
          !kept.family->mayActOn(window.ownerPid)) {
        continue;
      }
      known_.insert(window.handle);
      toPlace[index].push_back(window.handle);
    }
  }
  std::vector<int> placed(kept_.size(), 0);
  auto placeEntry = [&](std::size_t index) {
    const ErrorTally::EntryScope scope(kept_[index].plan->entry.Name);
    for (const WindowHandle window : toPlace[index]) {
      if (kept_[index].windows->placeAgain(window) == WindowWatch::Placed::there) ++placed[index];
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t index = 0; index < kept_.size(); ++index) {
    if (toPlace[index].empty()) continue;
    try {
      threads.emplace_back(placeEntry, index);
    } catch (const std::system_error&) {
      placeEntry(index);  // out of threads: this entry's windows are placed here
    }
  }
  for (std::thread& thread : threads) thread.join();
  for (const int count : placed) done.windows += count;
  return done;
}

std::uint32_t LayoutKeeper::ownerOf(WindowHandle window) {
  const auto known = owners_.find(window);
  if (known != owners_.end()) return known->second;
  const std::uint32_t owner = services_.desktop.windowProcessId(window);
  owners_.emplace(window, owner);
  return owner;
}

void LayoutKeeper::lookForNewWindows() {
  if (kept_.empty()) return;
  const std::vector<WindowHandle> handles = services_.desktop.topLevelWindowHandles();
  const std::set<WindowHandle> present(handles.begin(), handles.end());
  // A handle that is gone may come back for another window.
  auto gone = [&present](WindowHandle window) { return !present.count(window); };
  std::erase_if(known_, gone);
  std::erase_if(othersHidden_, gone);
  std::erase_if(owners_, [&gone](const auto& item) { return gone(item.first); });
  // A process that owns no window any more may end and its ID go to a new
  // process: it is judged again when it shows one. One that owns a window
  // still runs.
  std::set<std::uint32_t> owners;
  for (const WindowHandle window : handles) owners.insert(ownerOf(window));
  std::erase_if(otherPids_, [&owners](const auto& other) { return !owners.count(other.first); });
  std::vector<WindowHandle> shown;
  for (const WindowHandle window : handles) {
    if (known_.count(window) || othersHidden_.count(window)) continue;
    if (services_.desktop.isWindowVisible(window)) {
      shown.push_back(window);
    } else if (otherPids_.count(ownerOf(window))) {
      othersHidden_.insert(window);
    }
  }
  placeNewWindows(shown);
}

void LayoutKeeper::windowShown(WindowHandle window) {
  if (kept_.empty() || known_.count(window)) return;
  // Windows come and go all day: the ones gone are cleared out now and then.
  if (known_.size() >= 2 * knownAtLastSweep_ + 64) {
    const std::vector<WindowHandle> handles = services_.desktop.topLevelWindowHandles();
    const std::set<WindowHandle> present(handles.begin(), handles.end());
    std::erase_if(known_, [&present](WindowHandle known) { return !present.count(known); });
    std::erase_if(owners_, [&present](const auto& item) { return !present.count(item.first); });
    knownAtLastSweep_ = known_.size();
  }
  if (!services_.desktop.isWindowVisible(window)) return;
  placeNewWindows({window});
}

void LayoutKeeper::placeNewWindows(const std::vector<WindowHandle>& shown) {
  const bool unjudged = std::any_of(shown.begin(), shown.end(), [this](WindowHandle window) {
    const std::uint32_t owner = ownerOf(window);
    return owner != 0 && !isEntryProcess(owner) && !isOtherProcess(owner);
  });
  std::shared_ptr<const ProcessMap> list;
  if (unjudged) list = refreshProcesses();
  for (const WindowHandle window : shown) {
    known_.insert(window);
    const std::uint32_t owner = ownerOf(window);
    // An owner that the list does not hold has just ended: not judged again.
    if (list && !list->Map->count(owner)) otherPids_.emplace(owner, std::nullopt);
    // Judged now: the process as it is now is the one that was judged.
    if (const auto other = otherPids_.find(owner); other != otherPids_.end() && !other->second) {
      other->second = services_.desktop.processCreationTime(owner);
    }
    for (KeptEntry& kept : kept_) {
      if (!kept.family->recordOf(owner) ||
          !kept.windows->passesFilters(window, WindowWatch::Report::never) ||
          !kept.family->mayActOn(owner)) {
        continue;
      }
      kept.log->print(concat("Window ", window, " of process ", kept.family->processLabel(owner),
                             " showed after the run"));
      kept.windows->placeAgain(window);
      break;
    }
  }
}

}  // namespace startlets
