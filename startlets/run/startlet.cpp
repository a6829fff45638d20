/*
 * Carries one entry through its run: wait for its turn and conditions, adopt or start the program,
 * then act on the windows of its processes. Control passes from Run to adoptOrLaunch and on to
 * postStartlet, which follows a failed start too, because further processes may still need their
 * actions. The steps share the process family, which the launch fills and the window work reads,
 * and `outcome`, which decides how the entry is marked ready. Marking may happen at several
 * points, and the first one counts.
 */
#include "startlets/run/startlet.hpp"

#include <algorithm>
#include <utility>

#include "startlets/desktop/process_snapshot.hpp"
#include "startlets/desktop/window_ops.hpp"
#include "startlets/launch/command_split.hpp"
#include "startlets/launch/expand_variables.hpp"
#include "startlets/launch/launch_plan.hpp"
#include "startlets/launch/packaged_app.hpp"
#include "startlets/log/colors.hpp"
#include "startlets/text/format.hpp"

namespace startlets {
namespace {

// The lines of a process whose windows are only placed (no action): the
// heading before its windows, and the note of an invisible window.
constexpr std::string_view kPlacingHeading = "Placing windows for process: ";
constexpr std::string_view kPlacingInvisibleNote = " hidden, nothing to place";

}  // namespace

// The members are built in the order of their declaration, which matters here: the family takes
// the log, and the window watch takes both the family and the log. Moving `log_` below them in the
// class would hand out a reference to an object not yet built.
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
  // Null when there was no wait or the new snapshot failed; the family then keeps the driver's
  // snapshot from the constructor.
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
  // Must come before adoptOrLaunch, which looks for running instances; with the older list, a
  // program started during the wait would be missed and started a second time.
  if (fresh) family_.useSnapshot(std::move(fresh));
  adoptOrLaunch();
  postStartlet();
  turn.markReady(outcome == RunnerOutcome::startFailed);  // if postStartlet stopped early
  // Comes last because the driver reads `outcome`, a plain field, once the runner is done; nothing
  // may write to it after this call.
  completion_.done();
}

void Startlet::adoptOrLaunch() {
  log_.print("Processing startlet");

  // A packaged app is adopted by its app ID; anything else by its
  // executable name: "procname", or a document's or URL's program.
  const bool app = !entry_.App.empty();
  // Stays empty for a packaged app, which is started by its ID and never goes through the launch
  // plan below.
  const std::optional<ShellTarget> shellTarget =
      app ? std::nullopt : shellTargetOf(services_.desktop, entry_);
  family_.useExecutableName(executableNameOf(entry_, shellTarget));
  const auto running = !app           ? family_.adoptRunning(adoptionName(entry_, shellTarget))
                       : entry_.Adopt ? family_.adoptRunningApp()
                                      : std::nullopt;
  // Adopted processes return from here without the action delay, which is waited only after a
  // start.
  if (running) {
    TextBuilder line;
    line << kGreen << "Already running" << kReset << " with pids:";
    for (const std::uint32_t pid : *running) line << ' ' << pid;
    log_.print(line.str());
    outcome = RunnerOutcome::adopted;
    return;
  }
  if (app) {
    const std::string arguments = appArguments(withVariablesExpanded(entry_, services_.desktop));
    log_.print(concat(
        kYellow, notRunningText(), "starting app '", entry_.App, "'",
        arguments.empty() ? std::string() : concat(" with arguments '", arguments, "'"), kReset));
    followStart(services_.desktop.activateApp(entry_.App, arguments));
    return;
  }

  const LaunchPlan plan = planLaunch(services_.desktop, entry_, plan_.startShow, shellTarget);
  if (plan.shellTarget) {
    openThroughShell(plan);
    return;
  }
  log_.print(
      concat(kYellow, notRunningText(), "starting with command '", plan.commandText, "'", kReset));
  if (plan.shortcut) {
    log_.print(concat("Shortcut ", plan.shortcut->path, " resolves to '",
                      plan.shortcut->resolved.target, "'"));
  }
  logWorkdir(plan);

  // A failure found while planning is passed on as if the start itself had failed, so both get the
  // same error line and outcome, and no process is started.
  followStart(plan.failure ? Result<std::uint32_t>(*plan.failure)
                           : services_.desktop.startProcess(plan.launch));
}

// Takes the result of each kind of start that can yield a pid. After an error there is no action
// delay, as nothing was started that needs time to open its windows.
void Startlet::followStart(const Result<std::uint32_t>& started) {
  if (!started) {
    startFailed(concat("Error starting process: ", started.error().message));
    return;
  }
  const std::uint32_t pid = started.value();
  outcome = RunnerOutcome::started;
  log_.print(concat(kYellow, "Process started with pid: ", pid, kReset));
  family_.addStarted(pid);
  waitActionDelay();
}

std::string_view Startlet::notRunningText() const {
  // With "adopt": false nothing was looked for.
  return entry_.Adopt ? "Not running, " : "Not adopting, ";
}

// Logs up to two lines: the change itself, then whether the directory is missing or exists. In any
// other state the first line stands alone.
void Startlet::logWorkdir(const LaunchPlan& plan) {
  if (!plan.workdir) return;
  const std::string shown = visibleNul(plan.workdir->cleaned);
  log_.print(concat("Changing workdir to: ", shown));
  if (plan.workdir->state == WorkdirPlan::State::missing) {
    log_.print(concat(kYellow, "Warning workdir '", shown, "' does not exist", kReset));
  } else if (plan.workdir->state == WorkdirPlan::State::exists) {
    log_.print(concat("Workdir changed to: ", shown));
  }
}

void Startlet::startFailed(const std::string& line) {
  services_.logs.error.print(line);
  outcome = RunnerOutcome::startFailed;
  // The entries that wait for this one go on now, not after the window
  // wait and the actions on further processes that still follow.
  turn.markReady(true);
}

void Startlet::waitActionDelay() {
  log_.print(concat("Waiting for ", delaySecondsText(entry_.ActionDelay),
                    " seconds before post startlet for ", entry_.Name));
  services_.desktop.sleepMilliseconds(entry_.ActionDelay);
}

void Startlet::openThroughShell(const LaunchPlan& plan) {
  const ShellTarget& target = *plan.shellTarget;
  const std::string shown = shownTarget(target);
  if (target.handler) {
    log_.print(concat(kYellow, notRunningText(), "opening ", shown, " with ",
                      fileNameOf(target.handler.value()), kReset));
  } else {
    log_.print(concat(kYellow, notRunningText(), "opening ", shown,
                      " through the shell (it names no program for it)", kReset));
  }
  logWorkdir(plan);

  // Three results are possible: an error, a pid to follow like that of an ordinary start, or
  // success without a pid, when the shell started no process of its own.
  Result<std::optional<std::uint32_t>> opened =
      plan.failure ? Result<std::optional<std::uint32_t>>(*plan.failure)
                   : services_.desktop.shellOpen(plan.open);
  if (!opened) {
    startFailed(concat("Error opening ", shown, ": ", opened.error().message));
    return;
  }
  if (const std::optional<std::uint32_t> pid = opened.value()) {
    followStart(*pid);
    return;
  }
  outcome = RunnerOutcome::started;
  // The program that took the request runs already: its processes, found
  // by name once the delay is over, are the entry's.
  const std::string name = executableNameOf(entry_, target);
  log_.print(concat(kYellow, "The shell handed ", shown,
                    " to a program that runs already: no process of its own to follow", kReset));
  waitActionDelay();
  // Without an executable name there is nothing to search for; the entry still counts as started.
  if (name.empty()) return;
  // The list is taken anew after the delay, so that it shows the processes as they are once the
  // request was handed over. If that fails, the outcome stays `started` and the family keeps its
  // earlier snapshot.
  auto fresh = BuildProcessMap(services_.desktop);
  if (!fresh) {
    services_.logs.error.print(concat("Error building process map: ", fresh.error().message));
    return;
  }
  family_.useSnapshot(std::make_shared<const ProcessMap>(std::move(fresh.value())));
  if (const auto running = family_.adoptRunning(name)) {
    TextBuilder line;
    line << "Following the running processes of " << name << ":";
    for (const std::uint32_t pid : *running) line << ' ' << pid;
    log_.print(line.str());
  } else {
    log_.print(concat("No process of ", name, " runs"));
  }
}

void Startlet::postStartlet() {
  log_.print("Post startlet");
  // When the rescan reports false, the window wait, the actions and the watch are all skipped; Run
  // then marks the entry ready, so those waiting for it are not held up.
  if (!family_.rescan(false)) return;
  family_.startRefreshing();
  if (entry_.WaitWindow > 0) waitForWindow();
  for (const ProcAction& target : family_.actions()) {
    const WindowAction* action = family_.actionOf(target).action;
    // An entry without an action for this process may still have a placement for its windows, so a
    // null action alone does not mean that there is nothing to do.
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
  // Ownership is checked first, so windows of other programs drop out before they are queried. The
  // filters are asked not to report, since the poll looks at the same windows again and again.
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
    // Looks before checking the time, so a window that is already there ends the wait at once, and
    // one last look follows the final sleep.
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
    // Never sleeps past the limit: with a limit of 1000 ms and 900 ms waited, at most 100 ms
    // remain, even if the poll interval is longer.
    desktop.sleepMilliseconds(std::min(kWindowPollMs, limit - waited));
  }
}

// With a null action the offset keeps its default and the windows are only placed. Otherwise the
// offset was worked out with the plan, and an error kept there surfaces here, once for each
// process the action targets, before any window is touched.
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
    // Filters come before visibility, so a hidden window that they reject gets no note about being
    // invisible.
    if (!windows_.passesFilters(window, WindowWatch::Report::always)) continue;
    if (isWindowVisible(desktop, window)) {
      windows_.actOn(action, offset, window);
    } else {
      log_.print(concat(kYellow, "Window ", window,
                        action ? action->invisibleNote : kPlacingInvisibleNote, kReset));
    }
  }
}

// Used for the error line about unusable parameters. Two actions appear as "[{action pid} {action
// pid}]", and an empty list as "[]". The addresses differ from run to run, so the text is no
// stable key.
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
