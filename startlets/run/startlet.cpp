#include "startlets/run/startlet.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "startlets/desktop/integrity.hpp"
#include "startlets/desktop/process_snapshot.hpp"
#include "startlets/desktop/process_tree.hpp"
#include "startlets/desktop/window_ops.hpp"
#include "startlets/log/colors.hpp"
#include "startlets/text/format.hpp"
#include "startlets/text/wildcard.hpp"

namespace startlets {
namespace {

// How often waiting and watching look at the windows: often enough that a
// window is acted on within a quarter second of appearing, seldom enough
// that looking costs next to no processor time.
constexpr std::int64_t kWindowPollMs = 150;

// A minimise request not seen carried out at the second look after it is
// made again; a window that is not seen minimised after this many requests in
// a row is left alone, so that a program that restores its window at once
// for ever costs a few lines and requests, not one of each per look.
constexpr int kLooksPerMinimise = 2;
constexpr int kMaxMinimiseRetries = 10;

// How long a process of the family that runs without a window of its own
// makes every look take a fresh process list: a launcher starts the next
// program within this time, or shows a window, or waits for what it started.
// Afterwards only a window of an unknown process does.
constexpr std::int64_t kLauncherLookMs = 10000;

// How often the watch places a window again that the program keeps moving:
// a few times fixes a program that restores its own position once; more
// would fight a program that insists.
constexpr int kMaxReplacements = 3;

// The lines of a process whose windows are only placed (no action): the
// heading before its windows, and the note of an invisible window.
constexpr std::string_view kPlacingHeading = "Placing windows for process: ";
constexpr std::string_view kPlacingInvisibleNote = " hidden, nothing to place";

}  // namespace

Startlet::Startlet(const EntryPlan& plan, std::shared_ptr<const ProcessMap> snapshot,
                   CompletionCounter& counter, RunnerServices& services)
    : Entry(plan.entry),
      processes(std::move(snapshot)),
      completion(counter),
      plan_(plan),
      placement_(plan.placement),
      services_(services) {}

void Startlet::Init() {
  const std::string color = GenerateRandomAnsiColor();
  log = std::make_unique<LogChannel>(services_.clock, "", concat(color, Name, kReset, ": "),
                                     services_.entryLogSinks);
}

void Startlet::Run() {
  if (auto fresh = waitForTurn(turn, StartDelay, services_.desktop, *log, services_.logs.error)) {
    processes = std::move(fresh);
  }
  adoptOrLaunch();
  postStartlet();
  turn.markReady(outcome == RunnerOutcome::startFailed);  // if postStartlet stopped early
  completion.done();
}

void Startlet::adoptOrLaunch() {
  log->print("Processing startlet");
  pidActions.clear();

  if (const ProcessMap::NodeList* running = processes->findByName(Procname)) {
    TextBuilder line;
    line << kGreen << "Already running" << kReset << " with pids:";
    for (const ProcessMapNode* node : *running) {
      const std::uint32_t pid = node->Proc.th32ProcessID;
      if (!recordOf(pid)) pidActions.push_back(ProcAction{"", pid});
      line << ' ' << pid;
    }
    log->print(line.str());
    outcome = RunnerOutcome::adopted;
    for (const ProcAction& target : pidActions) joinFamily(target.PID);
    return;
  }

  const LaunchPlan plan = planLaunch(services_.desktop, *this, plan_.startShow);
  log->print(
      concat(kYellow, "Not running, starting with command '", plan.commandText, "'", kReset));
  if (plan.shortcut) {
    log->print(concat("Shortcut ", plan.shortcut->path, " resolves to '",
                      plan.shortcut->resolved.target, "'"));
  }
  if (plan.workdir) {
    const std::string shown = visibleNul(plan.workdir->cleaned);
    log->print(concat("Changing workdir to: ", shown));
    if (plan.workdir->state == WorkdirPlan::State::missing) {
      log->print(concat(kYellow, "Warning workdir '", shown, "' does not exist", kReset));
    } else if (plan.workdir->state == WorkdirPlan::State::exists) {
      log->print(concat("Workdir changed to: ", shown));
    }
  }

  Result<std::uint32_t> started = plan.failure ? Result<std::uint32_t>(*plan.failure)
                                               : services_.desktop.startProcess(plan.launch);
  if (!started) {
    services_.logs.error.print(concat("Error starting process: ", started.error().message));
    outcome = RunnerOutcome::startFailed;
    // The entries that wait for this one go on now, not after the window
    // wait and the actions on further processes that still follow.
    turn.markReady(true);
    return;
  }
  const std::uint32_t pid = started.value();
  outcome = RunnerOutcome::started;
  log->print(concat(kYellow, "Process started with pid: ", pid, kReset));
  pidActions.push_back(ProcAction{"", pid});
  joinFamily(pid);
  log->print(concat("Waiting for ", delaySecondsText(ActionDelay),
                    " seconds before post startlet for ", Name));
  services_.desktop.sleepMilliseconds(ActionDelay);
}

bool Startlet::rescan(bool quiet) {
  if (!Procs && !Children) return true;
  if (!quiet && Procs) log->print("Scanning for additional procs");
  if (!quiet && !Procs) log->print("Scanning for child processes");
  auto fresh = BuildProcessMap(services_.desktop);
  if (!fresh) {
    if (!quiet) processes.reset();
    services_.logs.error.print(concat("Error building process map: ", fresh.error().message));
    return false;
  }
  processes = std::make_shared<const ProcessMap>(std::move(fresh.value()));
  if (Children) updateFamily();

  // One record per process and distinct action: a process listed again (by
  // `procname` and `procs` alike, or found through `procs` and as a child)
  // gets the action of the new listing after the others, unless that action
  // already applies to it (a window is not clicked twice).
  auto add = [&](const ProcAction& target, std::string_view name) {
    const bool known = recordOf(target.PID) != nullptr;
    if (known && hasAction(target)) return false;
    if (quiet && !known) log->print(concat("Found new process ", target.PID, " (", name, ")"));
    pidActions.push_back(target);
    return true;
  };

  if (Procs) {
    std::size_t added = 0;
    for (const std::string& name : *Procs) {
      const ProcessMap::NodeList* nodes = processes->findByName(name);
      if (!nodes) continue;
      for (const ProcessMapNode* node : *nodes) {
        added += add(ProcAction{ProcsAction, node->Proc.th32ProcessID}, node->Name);
      }
    }
    if (!quiet) log->print(concat("Found ", added, " additional procs"));
  }
  if (Children) {
    const std::size_t added = findDescendants(add);
    if (!quiet) log->print(concat("Found ", added, " child processes"));
  }
  otherPids_.clear();
  for (const auto& [pid, node] : *processes->Map) {
    if (!recordOf(pid)) otherPids_.insert(pid);
  }
  return true;
}

void Startlet::joinFamily(std::uint32_t pid, std::optional<std::uint64_t> created) {
  family_.push_back(FamilyMember{pid, created, services_.desktop.steadyMilliseconds(), true});
}

void Startlet::updateFamily() {
  Desktop& desktop = services_.desktop;
  // A member's ID that shows up again after it ended, or with another
  // creation time, now belongs to another process: neither a root nor the
  // entry's any more.
  std::erase_if(family_, [&](FamilyMember& member) {
    const bool running = processes->Map->count(member.pid) > 0;
    if (running) {
      const std::optional<std::uint64_t> current = desktop.processCreationTime(member.pid);
      if (!member.running || (member.created && current && *current != *member.created)) {
        std::erase_if(pidActions, [&](const ProcAction& pida) { return pida.PID == member.pid; });
        return true;
      }
      if (!member.created) member.created = current;
    }
    member.running = running;
    return false;
  });
}

std::size_t Startlet::findDescendants(
    const std::function<bool(const ProcAction&, std::string_view)>& add) {
  Desktop& desktop = services_.desktop;
  std::map<std::uint32_t, std::optional<std::uint64_t>> created;
  std::vector<std::uint32_t> roots;
  for (const FamilyMember& member : family_) roots.push_back(member.pid);
  // The guard against reused IDs compares a child with its parent as it was
  // when found, also when the parent has ended since.
  auto creationTime = [&](std::uint32_t pid) -> std::optional<std::uint64_t> {
    for (const FamilyMember& member : family_) {
      if (member.pid == pid) return member.created;
    }
    auto known = created.find(pid);
    if (known == created.end())
      known = created.emplace(pid, desktop.processCreationTime(pid)).first;
    return known->second;
  };
  std::size_t added = 0;
  for (const std::uint32_t pid : descendantsOf(*processes, roots, creationTime)) {
    joinFamily(pid, creationTime(pid));
    const auto node = processes->Map->find(pid);
    added += add(ProcAction{"", pid}, node != processes->Map->end() ? node->second->Name : "");
  }
  return added;
}

std::vector<TopLevelWindow> Startlet::lookAtWindows() {
  Desktop& desktop = services_.desktop;
  ++looks_;
  std::vector<TopLevelWindow> windows;
  for (const WindowHandle handle : desktop.topLevelWindowHandles()) {
    SeenWindow& seen = seen_[handle];
    if (!seen.owner) seen.owner = desktop.windowProcessId(handle);
    seen.look = looks_;
    windows.push_back(TopLevelWindow{handle, *seen.owner});
  }
  std::erase_if(seen_, [this](const auto& item) { return item.second.look != looks_; });
  if (refreshing_ && processListNeeded(windows)) {
    refreshing_ = rescan(true);  // a failed list is reported once
    // A window whose owner the list does not hold (it has just ended) is
    // judged too, or it would call for a list at every look.
    for (const TopLevelWindow& window : windows) {
      if (!recordOf(window.ownerPid)) otherPids_.insert(window.ownerPid);
    }
  }
  return windows;
}

bool Startlet::processListNeeded(const std::vector<TopLevelWindow>& windows) {
  std::set<std::uint32_t> owners;
  bool unknownOwner = false;
  for (const TopLevelWindow& window : windows) {
    owners.insert(window.ownerPid);
    if (!recordOf(window.ownerPid) && !otherPids_.count(window.ownerPid)) unknownOwner = true;
  }
  std::erase_if(otherPids_, [&owners](std::uint32_t pid) { return !owners.count(pid); });
  if (unknownOwner) return true;
  if (!Children) return false;
  const std::int64_t now = services_.desktop.steadyMilliseconds();
  return std::any_of(family_.begin(), family_.end(), [&](const FamilyMember& member) {
    return member.running && !owners.count(member.pid) && now - member.foundAtMs < kLauncherLookMs;
  });
}

void Startlet::postStartlet() {
  log->print("Post startlet");
  if (!rescan(false)) return;
  refreshing_ = Procs || Children;
  if (WaitWindow > 0) waitForWindow();
  for (const ProcAction& target : pidActions) {
    const WindowAction* action = actionOf(target).action;
    if (action || placesWithoutAction(target)) {
      actOnProcess(action, target);
    } else {
      log->print(concat(kGreen, "Nothing to do", kReset));
    }
  }
  // Ready for the entries that wait for this one; the watch holds nobody back.
  turn.markReady(outcome == RunnerOutcome::startFailed);
  if (Watch > 0) watchWindows();
}

const ActionPlan& Startlet::actionOf(const ProcAction& target) const {
  return plan_.actionFor(target.Action);
}

bool Startlet::placesWithoutAction(const ProcAction& target) const {
  return placement_.active() && actionOf(target).name.empty();
}

bool Startlet::windowFiltersSet() const { return !WindowTitle.empty() || !WindowClass.empty(); }

bool Startlet::hasAction(const ProcAction& target) const {
  return std::any_of(pidActions.begin(), pidActions.end(), [&](const ProcAction& listed) {
    return listed.PID == target.PID && actionOf(listed).name == actionOf(target).name;
  });
}

std::vector<const ActionPlan*> Startlet::watchedActionsOf(std::uint32_t pid) const {
  std::vector<const ActionPlan*> actions;
  for (const ProcAction& target : pidActions) {
    if (target.PID != pid) continue;
    const ActionPlan& planned = actionOf(target);
    if (planned.action || placesWithoutAction(target)) actions.push_back(&planned);
  }
  return actions;
}

const ProcAction* Startlet::recordOf(std::uint32_t pid) const {
  const auto found = std::find_if(pidActions.begin(), pidActions.end(),
                                  [pid](const ProcAction& target) { return target.PID == pid; });
  return found == pidActions.end() ? nullptr : &*found;
}

bool Startlet::passesFilters(WindowHandle window, Report report) {
  if (!windowFiltersSet()) return true;
  Desktop& desktop = services_.desktop;
  const std::string title = desktop.windowTitle(window);
  std::optional<std::string>& className = seen_[window].className;
  if (!className) className = desktop.windowClass(window);
  const bool passes = (WindowTitle.empty() || wildcardMatch(WindowTitle, title)) &&
                      (WindowClass.empty() || wildcardMatch(WindowClass, *className));
  const bool firstReport = report != Report::never && reportedFilteredOut_.insert(window).second;
  if (!passes && (report == Report::always || (report == Report::once && firstReport))) {
    log->print(concat(kYellow, "Window ", window,
                      " does not match the filters, left alone (title '", title, "', class '",
                      *className, "')", kReset));
  }
  return passes;
}

std::optional<WindowHandle> Startlet::firstMatchingWindow(
    const std::vector<TopLevelWindow>& windows) {
  Desktop& desktop = services_.desktop;
  for (const TopLevelWindow& window : windows) {
    if (recordOf(window.ownerPid) && desktop.isWindowVisible(window.handle) &&
        passesFilters(window.handle, Report::never)) {
      return window.handle;
    }
  }
  return std::nullopt;
}

void Startlet::waitForWindow() {
  Desktop& desktop = services_.desktop;
  log->print(
      concat("Waiting up to ", delaySecondsText(WaitWindow), " seconds for a matching window"));
  const std::int64_t start = desktop.steadyMilliseconds();
  for (;;) {
    if (const auto window = firstMatchingWindow(lookAtWindows())) {
      log->print(concat(kGreen, "Window ", *window, " appeared after ",
                        delaySecondsText(desktop.steadyMilliseconds() - start), " seconds",
                        kReset));
      return;
    }
    const std::int64_t waited = desktop.steadyMilliseconds() - start;
    if (waited >= WaitWindow) {
      log->print(concat(kYellow, "No matching window appeared within ",
                        delaySecondsText(WaitWindow), " seconds", kReset));
      return;
    }
    desktop.sleepMilliseconds(std::min(kWindowPollMs, WaitWindow - waited));
  }
}

void Startlet::watchWindows() {
  Desktop& desktop = services_.desktop;
  log->print(concat("Watching for new windows for ", delaySecondsText(Watch), " seconds"));
  const std::int64_t start = desktop.steadyMilliseconds();
  for (;;) {
    const std::int64_t watched = desktop.steadyMilliseconds() - start;
    if (watched >= Watch) break;
    desktop.sleepMilliseconds(std::min(kWindowPollMs, Watch - watched));
    for (const TopLevelWindow& window : lookAtWindows()) {
      if (!recordOf(window.ownerPid) || !desktop.isWindowVisible(window.handle)) continue;
      // A window acted on was judged then; its title is not read again.
      const auto known = handled_.find(window.handle);
      const bool isNew = known == handled_.end();
      if (isNew && !passesFilters(window.handle, Report::once)) continue;
      const std::vector<const ActionPlan*> actions = watchedActionsOf(window.ownerPid);
      if (actions.empty() || !mayActOn(window.ownerPid)) continue;
      // A window that one of its actions minimises keeps its state through
      // that action's own rule; placement then looks at its rectangle only.
      const auto minimising = std::find_if(actions.begin(), actions.end(), [](auto* planned) {
        return planned->action && planned->action->watch == WatchRule::againWhenRestored;
      });
      const bool stateFromAction = minimising != actions.end();
      if (!isNew) {
        keepInPlace(window.handle, stateFromAction);
        if (stateFromAction) keepMinimised(*(*minimising)->action, window.handle, known->second);
        continue;
      }
      for (const ActionPlan* planned : actions) {
        const WindowAction* action = planned->action;
        if (!action) {
          actOn(nullptr, ClickOffset{}, window.handle);
          continue;
        }
        // Bad parameters were reported by the actions; the watch then leaves
        // the action out.
        if (!planned->offset) continue;
        log->print(concat("Watch: ", action->watchVerb, " new window ", window.handle,
                          " of process ", window.ownerPid));
        actOn(action, planned->offset.value(), window.handle);
      }
    }
  }
  log->print("Watch ended");
}

void Startlet::keepMinimised(const WindowAction& action, WindowHandle window,
                             HandledWindow& known) {
  if (known.state == Handled::givenUp || known.state == Handled::closedOrClicked) return;
  if (services_.desktop.isWindowMinimized(window)) {
    known = HandledWindow{Handled::minimised};
    return;
  }
  if (known.state == Handled::minimised) {
    log->print(concat("Watch: window ", window, " was restored, ", action.watchVerb, " it again"));
    actOn(&action, ClickOffset{}, window);
    return;
  }
  if (++known.looksPending < kLooksPerMinimise) return;
  if (known.minimiseRetries == kMaxMinimiseRetries) {
    log->print(concat(kYellow, "Watch: window ", window,
                      " does not stay minimised, leaving it alone", kReset));
    known.state = Handled::givenUp;
    return;
  }
  ++known.minimiseRetries;
  log->print(concat("Watch: window ", window, " is not minimised, ", action.watchVerb,
                    " it again (try ", known.minimiseRetries, " of ", kMaxMinimiseRetries, ")"));
  actOn(&action, ClickOffset{}, window);
}

bool Startlet::mayActOn(std::uint32_t pid) {
  if (const auto known = mayActOn_.find(pid); known != mayActOn_.end()) return known->second;
  Desktop& desktop = services_.desktop;
  const auto reason = higherRightsReason(desktop, pid, desktop.ownIntegrityLevel());
  if (reason) {
    services_.logs.error.print(
        concat("Process ", processLabel(pid), " ", *reason,
               ", so its windows cannot be minimised, closed or clicked and are left alone; "
               "start startlets with the same rights to act on them"));
  }
  mayActOn_[pid] = !reason;
  return !reason;
}

std::string Startlet::processLabel(std::uint32_t pid) const {
  if (processes) {
    if (const auto node = processes->Map->find(pid); node != processes->Map->end()) {
      return concat(pid, " (", node->second->Name, ")");
    }
  }
  return concat(pid);
}

void Startlet::actOnProcess(const WindowAction* action, const ProcAction& target) {
  ClickOffset offset;
  if (action) {
    const auto& wanted = actionOf(target).offset;
    if (!wanted) {
      services_.logs.error.print(paramsErrorText(*action, wanted.error(), recordText()).line);
      return;
    }
    offset = wanted.value();
  }
  Desktop& desktop = services_.desktop;
  log->print(concat(kGreen, action ? action->heading : kPlacingHeading, target.PID, kReset));
  if (!mayActOn(target.PID)) return;
  const auto windows = getProcessWindows(desktop, services_.logs.general, target.PID);
  log->print(concat("Windows for process ", target.PID, ": ", handleListText(windows)));
  for (WindowHandle window : windows) {
    if (!passesFilters(window, Report::always)) continue;
    if (isWindowVisible(desktop, window)) {
      actOn(action, offset, window);
    } else {
      log->print(concat(kYellow, "Window ", window,
                        action ? action->invisibleNote : kPlacingInvisibleNote, kReset));
    }
  }
}

void Startlet::actOn(const WindowAction* action, const ClickOffset& offset, WindowHandle window) {
  // Placed before its first action, so that a click lands at its offset from
  // the window where it was put and a minimised window comes back there;
  // afterwards the watch keeps it in place (keepInPlace).
  if (!placed_.count(window) && !placeWindow(window)) {
    // Gone while it was placed: nothing is left to act on.
    if (action) {
      log->print(concat(kYellow, "Window ", window, " no longer exists, nothing to ", action->name,
                        kReset));
    }
    handled_.try_emplace(window);
    return;
  }
  if (!action) {
    handled_.try_emplace(window);
    return;
  }
  const ActionContext context{services_.desktop, services_.logs.general, *log, offset};
  if (Status done = action->act(context, window); !done) {
    services_.logs.error.print(done.error().message);
  }
  if (action->watch == WatchRule::againWhenRestored) {
    // A pending request: the watch looks for it to be carried out. The
    // count of requests made again stays until the window is seen minimised.
    HandledWindow& known = handled_[window];
    known.state = Handled::minimisePending;
    known.looksPending = 0;
  } else {
    handled_.try_emplace(window);
  }
}

bool Startlet::placeWindow(WindowHandle window) {
  if (!placement_.active()) return true;
  PlacedWindow& placed = placed_[window];
  auto done = placeWindowOnDesktop(services_.desktop, window, placement_);
  if (!done) {
    placed.leftAlone = true;
    switch (done.error().kind) {
      case PlacementFailure::Kind::notResponding:
        log->print(concat(kYellow, "Window ", window, " does not respond within ",
                          delaySecondsText(kPlacementAnswerMs), " seconds, not placed", kReset));
        break;
      case PlacementFailure::Kind::noMonitors:
        log->print(
            concat(kYellow, "The system names no monitor, window ", window, " not placed", kReset));
        break;
      case PlacementFailure::Kind::gone:
        log->print(concat(kYellow, "Window ", window, " no longer exists, not placed", kReset));
        return false;
      case PlacementFailure::Kind::failed:
        services_.logs.error.print(
            concat("Error placing window ", window, ": ", done.error().message));
        break;
    }
    return true;
  }
  const PlacementTarget& target = done.value().target;
  if (target.monitorMissing && !monitorWarned_) {
    monitorWarned_ = true;
    log->print(concat(kYellow, "Monitor ", Monitor,
                      " is not connected, windows go to the primary monitor", kReset));
  }
  const Rect& frame = target.frame;
  if (const auto& missed = done.value().missed) {
    // It was tried twice: the watch leaves it where it is.
    placed.leftAlone = true;
    const Rect& is = missed->frame;
    log->print(concat(kYellow, "Window ", window, " did not stay: asked ",
                      rectFieldsText(frame.Left, frame.Top, frame.Right, frame.Bottom), " ",
                      windowShowName(target.show), ", is ",
                      rectFieldsText(is.Left, is.Top, is.Right, is.Bottom), " ",
                      windowShowName(missed->show), kReset));
    return true;
  }
  // How it got there, when not by the placement call at the first try.
  std::string how;
  auto note = [&how](const std::string& part) { how += concat(how.empty() ? " (" : "; ", part); };
  if (done.value().refusal) {
    note(concat("moved, then shown: the placement call failed: ", *done.value().refusal));
  }
  if (done.value().retried) note("on the second try");
  if (!how.empty()) how += ")";
  log->print(concat("Placed window ", window, " on monitor ", target.monitorNumber, " at ",
                    rectFieldsText(frame.Left, frame.Top, frame.Right, frame.Bottom), ", ",
                    windowShowName(target.show), how));
  placed.frame = frame;
  placed.show = target.show;
  return true;
}

void Startlet::keepInPlace(WindowHandle window, bool stateFromAction) {
  const auto known = placed_.find(window);
  if (known == placed_.end() || known->second.leftAlone) return;
  PlacedWindow& placed = known->second;
  const auto drift =
      placementDrift(services_.desktop, window, placed.frame, placed.show,
                     placement_.state != WindowStateChoice::leave && !stateFromAction);
  if (!drift) return;
  if (placed.replacements == kMaxReplacements) {
    placed.leftAlone = true;
    log->print(concat(kYellow, "Watch: window ", window, " ", *drift, ", placed again ",
                      kMaxReplacements, " times already, leaving it there", kReset));
    return;
  }
  ++placed.replacements;
  log->print(concat("Watch: window ", window, " ", *drift, ", placing it again (",
                    placed.replacements, " of ", kMaxReplacements, ")"));
  placeWindow(window);
}

std::string Startlet::recordText() const {
  TextBuilder text;
  text << "&{" << entryValuesText(*this) << ' ' << addressText(log.get()) << ' '
       << addressText(processes.get()) << ' ' << addressText(&completion) << " [";
  for (std::size_t i = 0; i < pidActions.size(); ++i) {
    if (i > 0) text << ' ';
    text << '{' << pidActions[i].Action << ' ' << pidActions[i].PID << '}';
  }
  text << "]}";
  return std::move(text).str();
}

}  // namespace startlets
