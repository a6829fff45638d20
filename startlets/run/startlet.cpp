#include "startlets/run/startlet.hpp"

#include <algorithm>
#include <utility>

#include "startlets/desktop/process_snapshot.hpp"
#include "startlets/desktop/process_tree.hpp"
#include "startlets/desktop/window_ops.hpp"
#include "startlets/log/colors.hpp"
#include "startlets/run/click_offset.hpp"
#include "startlets/text/format.hpp"
#include "startlets/text/wildcard.hpp"

namespace startlets {
namespace {

// How often waiting and watching look at the windows: often enough that a
// window is acted on within a quarter second of appearing, seldom enough
// that looking costs next to no processor time.
constexpr std::int64_t kWindowPollMs = 150;

}  // namespace

Startlet::Startlet(const Entry& entry, std::shared_ptr<const ProcessMap> snapshot,
                   CompletionCounter& counter, RunnerServices& services)
    : Entry(entry), processes(std::move(snapshot)), wg(counter), services_(services) {}

void Startlet::Init() {
  const std::string color = GenerateRandomAnsiColor();
  log = std::make_unique<LogChannel>(services_.clock, "", concat(color, Name, kReset, ": "),
                                     services_.entryLogSinks);
}

void Startlet::Run() {
  adoptOrLaunch();
  postStartlet();
  wg.done();
}

void Startlet::adoptOrLaunch() {
  log->print("Processing startlet");
  pidActions.clear();

  if (const ProcessMap::NodeList* running = processes->findByName(Procname)) {
    TextBuilder line;
    line << kGreen << "Already running" << kReset << " with pids:";
    for (const ProcessMapNode* node : *running) {
      pidActions.push_back(ProcAction{"", node->Proc.th32ProcessID});
      line << ' ' << node->Proc.th32ProcessID;
    }
    log->print(line.str());
    outcome = RunnerOutcome::adopted;
    for (const ProcAction& pida : pidActions) ownPids_.push_back(pida.PID);
    return;
  }

  const LaunchPlan plan = planLaunch(services_.desktop, *this);
  log->print(
      concat(kYellow, "Not running, starting with command '", plan.commandText, "'", kReset));
  if (plan.shortcut) {
    log->print(concat("Shortcut ", Path, " resolves to '", plan.shortcut->target, "'"));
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
    return;
  }
  const std::uint32_t pid = started.value();
  outcome = RunnerOutcome::started;
  log->print(concat(kYellow, "Process started with pid: ", pid, kReset));
  pidActions.push_back(ProcAction{"", pid});
  ownPids_.push_back(pid);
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

  auto add = [&](const ProcAction& pida, std::string_view name) {
    if (quiet) {
      if (recordOf(pida.PID)) return;
      log->print(concat("Found new process ", pida.PID, " (", name, ")"));
    }
    pidActions.push_back(pida);
  };

  if (Procs) {
    const std::size_t before = pidActions.size();
    for (const std::string& name : *Procs) {
      const ProcessMap::NodeList* nodes = processes->findByName(name);
      if (!nodes) continue;
      for (const ProcessMapNode* node : *nodes) {
        add(ProcAction{ProcsAction, node->Proc.th32ProcessID}, node->Name);
      }
    }
    if (!quiet) log->print(concat("Found ", pidActions.size() - before, " additional procs"));
  }
  if (Children) {
    const std::size_t before = pidActions.size();
    const auto descendants = descendantsOf(*processes, ownPids_, [this](std::uint32_t pid) {
      return services_.desktop.processCreationTime(pid);
    });
    for (const std::uint32_t pid : descendants) {
      const auto node = processes->Map->find(pid);
      add(ProcAction{"", pid}, node != processes->Map->end() ? node->second->Name : "");
    }
    if (!quiet) log->print(concat("Found ", pidActions.size() - before, " child processes"));
  }
  return true;
}

void Startlet::postStartlet() {
  log->print("Post startlet");
  if (!rescan(false)) return;
  if (WaitWindow > 0) waitForWindow();
  for (const ProcAction& pida : pidActions) {
    const std::string& action = actionOf(pida);
    if (action == "hide") {
      hideWindows(pida);
    } else if (action == "click") {
      clickWindows(pida);
    } else if (action == "close") {
      closeWindows(pida);
    } else {
      log->print(concat(kGreen, "Nothing to do", kReset));
    }
  }
  if (Watch > 0) watchWindows();
}

const std::string& Startlet::actionOf(const ProcAction& pida) const {
  return pida.Action.empty() ? Action : pida.Action;
}

bool Startlet::windowFiltersSet() const { return !WindowTitle.empty() || !WindowClass.empty(); }

const ProcAction* Startlet::recordOf(std::uint32_t pid) const {
  const auto found = std::find_if(pidActions.begin(), pidActions.end(),
                                  [pid](const ProcAction& pida) { return pida.PID == pid; });
  return found == pidActions.end() ? nullptr : &*found;
}

bool Startlet::passesFilters(WindowHandle window, Report report) {
  if (!windowFiltersSet()) return true;
  Desktop& desktop = services_.desktop;
  const std::string title = desktop.windowTitle(window);
  const std::string windowClass = desktop.windowClass(window);
  const bool passes = (WindowTitle.empty() || wildcardMatch(WindowTitle, title)) &&
                      (WindowClass.empty() || wildcardMatch(WindowClass, windowClass));
  const bool firstReport = report != Report::never && reportedFilteredOut_.insert(window).second;
  if (!passes && (report == Report::always || (report == Report::once && firstReport))) {
    log->print(concat(kYellow, "Window ", window,
                      " does not match the filters, left alone (title '", title, "', class '",
                      windowClass, "')", kReset));
  }
  return passes;
}

std::optional<WindowHandle> Startlet::firstMatchingWindow() {
  Desktop& desktop = services_.desktop;
  for (const TopLevelWindow& window : desktop.topLevelWindows()) {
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
  bool refresh = Procs || Children;
  for (;;) {
    if (refresh) refresh = rescan(true);  // a failed snapshot is reported once
    if (const auto window = firstMatchingWindow()) {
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
  // Bad click parameters were reported by the actions; the watch then clicks nothing.
  const auto clickOffset = clickOffsetOf(ActionParams);
  const std::int64_t start = desktop.steadyMilliseconds();
  bool refresh = Procs || Children;
  for (;;) {
    const std::int64_t watched = desktop.steadyMilliseconds() - start;
    if (watched >= Watch) break;
    desktop.sleepMilliseconds(std::min(kWindowPollMs, Watch - watched));
    if (refresh) refresh = rescan(true);
    for (const TopLevelWindow& window : desktop.topLevelWindows()) {
      const ProcAction* owner = recordOf(window.ownerPid);
      if (!owner || !desktop.isWindowVisible(window.handle)) continue;
      if (!passesFilters(window.handle, Report::once)) continue;
      const std::string& action = actionOf(*owner);
      const auto known = handled_.find(window.handle);
      if (action == "hide") {
        if (known == handled_.end()) {
          log->print(concat("Watch: minimising new window ", window.handle, " of process ",
                            window.ownerPid));
          hideWindow(desktop, window.handle);
          handled_[window.handle] = Handled::minimisePending;
        } else if (desktop.isWindowMinimized(window.handle)) {
          known->second = Handled::minimised;
        } else if (known->second == Handled::minimised) {
          log->print(concat("Watch: window ", window.handle, " was restored, minimising it again"));
          hideWindow(desktop, window.handle);
          known->second = Handled::minimisePending;
        }
      } else if ((action == "close" || (action == "click" && clickOffset)) &&
                 known == handled_.end()) {
        handled_[window.handle] = Handled::closedOrClicked;
        if (action == "close") {
          log->print(
              concat("Watch: closing new window ", window.handle, " of process ", window.ownerPid));
          closeWindow(desktop, window.handle);
        } else {
          log->print(concat("Watch: clicking new window ", window.handle, " of process ",
                            window.ownerPid));
          click(window.handle, clickOffset.value());
        }
      }
    }
  }
  log->print("Watch ended");
}

void Startlet::hideWindows(const ProcAction& pida) {
  actOnVisibleWindows(pida, "Hiding windows for process: ", " hidden, nothing to hide",
                      [this](WindowHandle window) {
                        hideWindow(services_.desktop, window);
                        handled_[window] = Handled::minimisePending;
                      });
}

void Startlet::closeWindows(const ProcAction& pida) {
  actOnVisibleWindows(pida, "Closing windows for process: ", " closed, nothing to close",
                      [this](WindowHandle window) {
                        closeWindow(services_.desktop, window);
                        handled_[window] = Handled::closedOrClicked;
                      });
}

void Startlet::actOnVisibleWindows(const ProcAction& pida, std::string_view heading,
                                   std::string_view invisibleNote,
                                   const std::function<void(WindowHandle)>& act) {
  Desktop& desktop = services_.desktop;
  log->print(concat(kGreen, heading, pida.PID, kReset));
  const auto windows = getProcessWindows(desktop, services_.logs.general, pida.PID);
  log->print(concat("Windows for process ", pida.PID, ": ", handleListText(windows)));
  for (WindowHandle window : windows) {
    if (!passesFilters(window, Report::always)) continue;
    if (isWindowVisible(desktop, window)) {
      act(window);
    } else {
      log->print(concat(kYellow, "Window ", window, invisibleNote, kReset));
    }
  }
}

void Startlet::clickWindows(const ProcAction& pida) {
  const auto offset = clickOffsetOf(ActionParams);
  if (!offset) {
    switch (offset.error().kind) {
      case ClickOffsetError::Kind::kTooFew:
        services_.logs.error.print(concat("Not enough action params for click: ", recordText()));
        break;
      case ClickOffsetError::Kind::kBadX:
        services_.logs.error.print(
            concat("Error converting x to int: ", offset.error().parseMessage));
        break;
      case ClickOffsetError::Kind::kBadY:
        services_.logs.error.print(
            concat("Error converting y to int: ", offset.error().parseMessage));
        break;
    }
    return;
  }
  actOnVisibleWindows(pida, "Clicking windows for process: ", " hidden, nothing to click",
                      [&](WindowHandle window) {
                        click(window, offset.value());
                        handled_[window] = Handled::closedOrClicked;
                      });
}

void Startlet::click(WindowHandle window, const ClickOffset& offset) {
  if (Status clicked =
          clickWindow(services_.desktop, services_.logs.general, window, offset.x, offset.y);
      !clicked) {
    services_.logs.error.print(clicked.error().message);
  }
}

std::string Startlet::recordText() const {
  TextBuilder text;
  text << "&{" << entryValuesText(*this) << ' ' << addressText(log.get()) << ' '
       << addressText(processes.get()) << ' ' << addressText(&wg) << " [";
  for (std::size_t i = 0; i < pidActions.size(); ++i) {
    if (i > 0) text << ' ';
    text << '{' << pidActions[i].Action << ' ' << pidActions[i].PID << '}';
  }
  text << "]}";
  return std::move(text).str();
}

}  // namespace startlets
