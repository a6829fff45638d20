#include "startlets/run/startlet.hpp"

#include <algorithm>
#include <utility>

#include "startlets/desktop/window_ops.hpp"
#include "startlets/launch/launch_plan.hpp"
#include "startlets/log/colors.hpp"
#include "startlets/text/format.hpp"

namespace startlets {
namespace {

// The lines of a process whose windows are only placed (no action): the
// heading before its windows, and the note of an invisible window.
constexpr std::string_view kPlacingHeading = "Placing windows for process: ";
constexpr std::string_view kPlacingInvisibleNote = " hidden, nothing to place";

}  // namespace

Startlet::Startlet(const EntryPlan& plan, std::shared_ptr<const ProcessMap> snapshot,
                   CompletionCounter& counter, RunnerServices& services)
    : plan_(plan),
      entry_(plan.entry),
      services_(services),
      completion_(counter),
      log_(services.clock, "", concat(GenerateRandomAnsiColor(), plan.entry.Name, kReset, ": "),
           services.entryLogSinks),
      family_(plan, std::move(snapshot), services.desktop, log_, services.logs.error),
      windows_(plan, family_, services.desktop, log_, services.logs) {}

void Startlet::Run() {
  auto fresh = waitForTurn(turn, entry_.StartDelay, services_.desktop, log_, services_.logs.error);
  switch (waitForConditions(plan_.waitFor, services_.desktop, log_, services_.logs.error)) {
    case WaitOutcome::nothingToWaitFor:
      break;
    case WaitOutcome::met:
      // A program started during the wait is adopted, not started twice.
      fresh = freshSnapshot(services_.desktop, services_.logs.error);
      break;
    case WaitOutcome::gaveUp:
      // The entry neither starts nor adopts its program; the entries that
      // wait for it go on as after a failed start.
      outcome = RunnerOutcome::startFailed;
      turn.markReady(true);
      completion_.done();
      return;
  }
  if (fresh) family_.useSnapshot(std::move(fresh));
  adoptOrLaunch();
  postStartlet();
  turn.markReady(outcome == RunnerOutcome::startFailed);  // if postStartlet stopped early
  completion_.done();
}

void Startlet::adoptOrLaunch() {
  log_.print("Processing startlet");

  if (const auto running = family_.adoptRunning(entry_.Procname)) {
    TextBuilder line;
    line << kGreen << "Already running" << kReset << " with pids:";
    for (const std::uint32_t pid : *running) line << ' ' << pid;
    log_.print(line.str());
    outcome = RunnerOutcome::adopted;
    return;
  }

  const LaunchPlan plan = planLaunch(services_.desktop, entry_, plan_.startShow);
  log_.print(
      concat(kYellow, "Not running, starting with command '", plan.commandText, "'", kReset));
  if (plan.shortcut) {
    log_.print(concat("Shortcut ", plan.shortcut->path, " resolves to '",
                      plan.shortcut->resolved.target, "'"));
  }
  if (plan.workdir) {
    const std::string shown = visibleNul(plan.workdir->cleaned);
    log_.print(concat("Changing workdir to: ", shown));
    if (plan.workdir->state == WorkdirPlan::State::missing) {
      log_.print(concat(kYellow, "Warning workdir '", shown, "' does not exist", kReset));
    } else if (plan.workdir->state == WorkdirPlan::State::exists) {
      log_.print(concat("Workdir changed to: ", shown));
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
  log_.print(concat(kYellow, "Process started with pid: ", pid, kReset));
  family_.addStarted(pid);
  log_.print(concat("Waiting for ", delaySecondsText(entry_.ActionDelay),
                    " seconds before post startlet for ", entry_.Name));
  services_.desktop.sleepMilliseconds(entry_.ActionDelay);
}

void Startlet::postStartlet() {
  log_.print("Post startlet");
  if (!family_.rescan(false)) return;
  family_.startRefreshing();
  if (entry_.WaitWindow > 0) waitForWindow();
  for (const ProcAction& target : family_.actions()) {
    const WindowAction* action = family_.actionOf(target).action;
    if (action || family_.placesWithoutAction(target)) {
      actOnProcess(action, target);
    } else {
      log_.print(concat(kGreen, "Nothing to do", kReset));
    }
  }
  // Ready for the entries that wait for this one; the watch holds nobody back.
  turn.markReady(outcome == RunnerOutcome::startFailed);
  if (entry_.Watch > 0) windows_.watchWindows();
}

std::optional<WindowHandle> Startlet::firstMatchingWindow(
    const std::vector<TopLevelWindow>& windows) {
  Desktop& desktop = services_.desktop;
  for (const TopLevelWindow& window : windows) {
    if (family_.recordOf(window.ownerPid) && desktop.isWindowVisible(window.handle) &&
        windows_.passesFilters(window.handle, WindowWatch::Report::never)) {
      return window.handle;
    }
  }
  return std::nullopt;
}

void Startlet::waitForWindow() {
  Desktop& desktop = services_.desktop;
  const std::int64_t limit = entry_.WaitWindow;
  log_.print(concat("Waiting up to ", delaySecondsText(limit), " seconds for a matching window"));
  const std::int64_t start = desktop.steadyMilliseconds();
  for (;;) {
    if (const auto window = firstMatchingWindow(windows_.look())) {
      log_.print(concat(kGreen, "Window ", *window, " appeared after ",
                        delaySecondsText(desktop.steadyMilliseconds() - start), " seconds",
                        kReset));
      return;
    }
    const std::int64_t waited = desktop.steadyMilliseconds() - start;
    if (waited >= limit) {
      log_.print(concat(kYellow, "No matching window appeared within ", delaySecondsText(limit),
                        " seconds", kReset));
      return;
    }
    desktop.sleepMilliseconds(std::min(kWindowPollMs, limit - waited));
  }
}

void Startlet::actOnProcess(const WindowAction* action, const ProcAction& target) {
  ClickOffset offset;
  if (action) {
    const auto& wanted = family_.actionOf(target).offset;
    if (!wanted) {
      services_.logs.error.print(paramsErrorText(*action, wanted.error(), recordText()).line);
      return;
    }
    offset = wanted.value();
  }
  Desktop& desktop = services_.desktop;
  log_.print(concat(kGreen, action ? action->heading : kPlacingHeading, target.PID, kReset));
  if (!family_.mayActOn(target.PID)) return;
  const auto windows = getProcessWindows(desktop, services_.logs.general, target.PID);
  log_.print(concat("Windows for process ", target.PID, ": ", handleListText(windows)));
  for (WindowHandle window : windows) {
    if (!windows_.passesFilters(window, WindowWatch::Report::always)) continue;
    if (isWindowVisible(desktop, window)) {
      windows_.actOn(action, offset, window);
    } else {
      log_.print(concat(kYellow, "Window ", window,
                        action ? action->invisibleNote : kPlacingInvisibleNote, kReset));
    }
  }
}

std::string Startlet::recordText() const {
  const std::vector<ProcAction>& actions = family_.actions();
  TextBuilder text;
  text << "&{" << entryValuesText(entry_) << ' ' << addressText(&log_) << ' '
       << addressText(family_.processes()) << ' ' << addressText(&completion_) << " [";
  for (std::size_t i = 0; i < actions.size(); ++i) {
    if (i > 0) text << ' ';
    text << '{' << actions[i].Action << ' ' << actions[i].PID << '}';
  }
  text << "]}";
  return std::move(text).str();
}

}  // namespace startlets
