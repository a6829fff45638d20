/*
 * Writes what a run of a configuration would do, without doing it. checkReport sorts an entry by
 * the first case that fits: disabled, not for this computer, already running, or to be started.
 * The first two end with one line, a running entry goes on to what would happen to its windows,
 * and one to be started is put through planLaunch first. The append functions add whole lines to
 * one TextBuilder, so the order of the calls is the order of the text. runCheck reads the
 * configuration beforehand and writes the result in one piece.
 */
#include "startlets/run/check_report.hpp"

#include "startlets/desktop/integrity.hpp"
#include "startlets/desktop/placement.hpp"
#include "startlets/launch/launch_plan.hpp"
#include "startlets/launch/shortcut.hpp"
#include "startlets/run/start_order.hpp"
#include "startlets/run/window_actions.hpp"
#include "startlets/text/format.hpp"

namespace startlets {
namespace {

std::string quoted(const std::string& text) { return concat("'", visibleNul(text), "'"); }

// What the post-launch phase would do with the windows of one process.
std::string actionText(const std::string& action, const Entry& entry) {
  if (const WindowAction* known = findWindowAction(action)) {
    return checkDescription(*known, entry.ActionParams);
  }
  if (action.empty()) return "nothing (no action)";
  return concat("nothing (", quoted(action), " is not ", actionNamesText(), ")");
}

// The adopted processes whose windows the run would leave alone because
// they run with higher rights: one line each.
void appendRefusedProcesses(TextBuilder& out, const Entry& entry,
                            const ProcessMap::NodeList& running, Desktop& desktop) {
  if (!findWindowAction(entry.Action)) return;
  const auto own = desktop.ownIntegrityLevel();
  for (const ProcessMapNode* node : running) {
    const std::uint32_t pid = node->Proc.th32ProcessID;
    if (const auto reason = higherRightsReason(desktop, pid, own)) {
      out << "    process " << pid << " (" << node->Name << ") " << *reason
          << ", so its windows would be left alone\n";
    }
  }
}

// "    place windows: on monitor 2 at left 0, top 0, width 50%, height 100% of
// its work area, now {...}; then maximized", or nothing without placement.
void appendPlacement(TextBuilder& out, const Entry& entry,
                     const std::vector<MonitorInfo>& monitors) {
  const auto request = placementRequestOf(entry);  // checked at start-up
  if (!request || !request.value().active()) return;
  const PlacementRequest& place = request.value();
  out << "    place windows: ";
  // Stays empty when no single monitor is known, either because windows keep to the one they are
  // on or because none could be listed; then no rectangle is worked out below.
  std::optional<std::size_t> monitor;
  if (place.monitor == 0) {
    out << "on the monitor each is on";
  } else if (place.monitor > static_cast<std::int64_t>(monitors.size())) {
    out << "on monitor " << place.monitor << " (not connected: on the primary monitor instead)";
    if (!monitors.empty()) monitor = 0;
  } else {
    out << "on monitor " << place.monitor;
    monitor = static_cast<std::size_t>(place.monitor - 1);
  }
  if (place.position) {
    // The values are shown as the entry wrote them; the rectangle in edges comes from the parsed
    // position and the work area as it is now.
    const std::vector<std::string>& values = *entry.Position;
    out << " at left " << values[0] << ", top " << values[1] << ", width " << values[2]
        << ", height " << values[3] << " of " << (monitor ? "its" : "the") << " work area";
    if (monitor) {
      const Rect r = rectFromPosition(*place.position, monitors[*monitor].workArea);
      out << ", now " << rectFieldsText(r.Left, r.Top, r.Right, r.Bottom);
    }
  } else if (place.monitor != 0) {
    // Only a monitor was given: windows move there at their present size. With neither monitor nor
    // position just the state is named.
    out << ", keeping their size";
  }
  if (place.state == WindowStateChoice::leave) {
    out << "; state unchanged\n";
  } else {
    out << "; then " << windowStateName(place.state) << "\n";
  }
}

void appendActions(TextBuilder& out, const Entry& entry, bool started,
                   const std::vector<MonitorInfo>& monitors) {
  // A program that runs already gets no line about waiting, since the delay belongs to a start.
  // Zero is not negative, so it is written as a wait.
  if (started && entry.ActionDelay < 0) {
    // A run does not wait then: it acts as soon as the program has started.
    out << "    then: no wait (actiondelay " << entry.ActionDelay << " is negative)\n";
  } else if (started) {
    out << "    then: wait " << delaySecondsText(entry.ActionDelay) << " seconds\n";
  }
  if (entry.Procs) {
    out << "    also the processes of " << listText(entry.Procs) << ", with action "
        << (entry.ProcsAction.empty() ? std::string("of the entry") : quoted(entry.ProcsAction))
        << "\n";
  }
  if (entry.Children) out << "    also every child process of the entry's processes\n";
  if (!entry.WindowTitle.empty() || !entry.WindowClass.empty()) {
    out << "    only windows";
    if (!entry.WindowTitle.empty()) out << " titled " << quoted(entry.WindowTitle);
    if (!entry.WindowTitle.empty() && !entry.WindowClass.empty()) out << " and";
    if (!entry.WindowClass.empty()) out << " of class " << quoted(entry.WindowClass);
    out << "\n";
  }
  if (entry.WaitWindow > 0) {
    out << "    wait up to " << delaySecondsText(entry.WaitWindow)
        << " seconds for a matching window\n";
  }
  appendPlacement(out, entry, monitors);
  out << "    windows: " << actionText(entry.Action, entry) << "\n";
  if (entry.Watch > 0) {
    // The request is asked for again because an active placement gives the watch more to do:
    // besides new and restored windows it also covers those that leave their place.
    const auto request = placementRequestOf(entry);
    out << "    then watch " << delaySecondsText(entry.Watch)
        << " seconds for new and restored windows"
        << (request && request.value().active() ? ", and windows that leave their place" : "")
        << "\n";
  }
}

// What the entry's shortcut resolves to, and which of its parts give way to
// the entry's own.
void appendShortcut(TextBuilder& out, const ShortcutPlan& shortcut) {
  const ShortcutTarget& resolved = shortcut.resolved;
  out << "    shortcut " << quoted(shortcut.path) << " resolves to\n";
  out << "        target: " << resolved.target << "\n";
  out << "        arguments: " << (resolved.arguments.empty() ? "(none)" : resolved.arguments)
      << "\n";
  // The note appears only when the shortcut has a working directory that the entry's own replaces;
  // with none in the shortcut there is nothing to give way.
  out << "        working directory: " << (resolved.workdir.empty() ? "(none)" : resolved.workdir)
      << (resolved.workdir.empty() || shortcut.workdirApplies ? ""
                                                              : " (the entry's workdir applies)")
      << "\n";
  out << "        show command: " << showCommandText(resolved.showCommand)
      << (shortcut.showCommandApplies ? "" : " (the entry's startstate applies)") << "\n";
}

// The lines of the keys that hold an entry back before it starts, each only
// when given: the computers it is for, whom it waits for, its start delay.
void appendTurn(TextBuilder& out, const PreparedRun& prepared, std::size_t index) {
  const Entry& entry = prepared.entries[index];
  if (entry.Computers) {
    out << "    for computers " << listText(entry.Computers) << ": this one, "
        << quoted(prepared.computerName) << ", matches\n";
  }
  // The order can be shorter than the list of entries, and an index past its end means no wait.
  // Its items are indexes into entries: 0 and 1 under index 2 make the third entry wait for the
  // first two.
  if (index < prepared.order.size() && !prepared.order[index].empty()) {
    std::vector<std::string> names;
    for (const std::size_t other : prepared.order[index]) {
      names.push_back(quoted(prepared.entries[other].Name));
    }
    out << "    first waits for " << namesText(names) << "\n";
  }
  if (entry.StartDelay > 0) {
    out << "    start delay: " << delaySecondsText(entry.StartDelay) << " seconds\n";
  }
}

}  // namespace

std::string checkReport(const std::string& configPath, const PreparedRun& prepared,
                        Desktop& desktop) {
  // Read once, so that all entries are described against the same monitors.
  const std::vector<MonitorInfo> monitors = numberedMonitors(desktop.monitors());
  TextBuilder out;
  out << "Configuration " << configPath << ": " << prepared.entries.size()
      << (prepared.entries.size() == 1 ? " entry" : " entries") << "\n";
  for (std::size_t index = 0; index < prepared.entries.size(); ++index) {
    const Entry& entry = prepared.entries[index];
    out << "Entry " << index + 1 << " " << quoted(entry.Name) << ": ";
    if (entry.Disabled) {
      out << "disabled\n";
      continue;
    }
    if (!runsOnComputer(entry, prepared.computerName)) {
      out << "not for this computer (" << quoted(prepared.computerName) << " matches none of "
          << listText(entry.Computers) << ")\n";
      continue;
    }
    const ProcessMap::NodeList* running = prepared.snapshot->findByName(entry.Procname);
    // No launch is planned for a program that runs already, so its entry gets no command line, and
    // its start state is shown only to say that it has no effect.
    if (running) {
      out << "already running with pids:";
      for (const ProcessMapNode* node : *running) out << ' ' << node->Proc.th32ProcessID;
      out << "\n";
      appendTurn(out, prepared, index);
      if (!entry.StartState.empty()) {
        out << "    start state: " << entry.StartState
            << " (no effect: the program runs already)\n";
      }
      appendRefusedProcesses(out, entry, *running, desktop);
      appendActions(out, entry, false, monitors);
      continue;
    }
    const LaunchPlan plan = planLaunch(desktop, entry);
    out << "not running, would start " << quoted(plan.commandText) << "\n";
    if (plan.shortcut) appendShortcut(out, *plan.shortcut);
    appendTurn(out, prepared, index);
    // A missing directory is a warning and not a failure: the program would still start, in the
    // current one.
    if (plan.workdir && plan.workdir->state == WorkdirPlan::State::missing) {
      out << "    warning: working directory " << quoted(plan.workdir->cleaned)
          << " does not exist; the program would start in the current one\n";
    }
    if (!entry.Commandline.empty()) {
      out << "    commandline, passed as written: " << visibleNul(entry.Commandline) << "\n";
    }
    if (!entry.Expand) out << "    expand: false (%NAME% is passed as written)\n";
    // The lines above are written even when the start would fail, so the message can be read next
    // to the command and shortcut that led to it. The launch fields are used only without a
    // failure.
    if (plan.failure) {
      out << "    the start would fail: " << plan.failure->message << "\n";
    } else {
      out << "    program: " << plan.launch.program << "\n";
      out << "    command line: " << plan.launch.commandLine << "\n";
      out << "    working directory: "
          << (plan.launch.workdir.empty() ? std::string("(the current one)") : plan.launch.workdir)
          << "\n";
      if (!entry.StartState.empty() && plan.launch.showWindow) {
        out << "    start state: " << entry.StartState << " (show command "
            << *plan.launch.showWindow << ")\n";
      }
    }
    // A start that would fail counts as not started, which leaves out the waiting line but keeps
    // the description of the windows.
    appendActions(out, entry, !plan.failure, monitors);
  }
  return std::move(out).str();
}

int runCheck(RunnerServices& services, const std::string& configPath, LogSink& out,
             const std::optional<std::string>& registration) {
  std::optional<PreparedRun> prepared = prepareRun(services, configPath, false);
  // A configuration that does not pass returns before anything goes to out, so the closing line is
  // written only for one that passed.
  if (!prepared) return kExitDriverFailed;
  std::string report = checkReport(configPath, *prepared, services.desktop);
  if (registration) report += *registration + "\n";
  report += "The configuration is valid and every path exists. Nothing was started.\n";
  out.write(report);
  return kExitCompleted;
}

}  // namespace startlets
