/*
 * Describes, entry by entry, what a run of the prepared configuration would do, and turns the
 * result into a text and an exit code. runCheck prepares the run, has checkReport build the text,
 * adds the registration line and the verdict, and writes it all at once. checkReport lists the
 * monitors once, then takes each entry down one path: held back, already running, a packaged app
 * to start, or a program or shell target to launch. The helpers append to one shared TextBuilder,
 * so the order of their calls is the order of the lines. The count of failing entries decides both
 * verdict and exit code.
 */
#include "startlets/commands/check_report.hpp"

#include "startlets/desktop/integrity.hpp"
#include "startlets/desktop/monitor_set.hpp"
#include "startlets/log/colors.hpp"
#include "startlets/desktop/placement.hpp"
#include "startlets/launch/expand_variables.hpp"
#include "startlets/launch/launch_plan.hpp"
#include "startlets/launch/packaged_app.hpp"
#include "startlets/launch/shortcut.hpp"
#include "startlets/run/start_order.hpp"
#include "startlets/desktop/window_actions.hpp"
#include "startlets/text/format.hpp"

namespace startlets {
namespace {

std::string quoted(const std::string& text) { return concat("'", visibleNul(text), "'"); }

// What the post-launch phase would do with the windows of one process.
std::string actionText(const ActionPlan& action) {
  // There are three cases: a resolved action is described with its offset, an empty name means
  // that none was asked for, and a name without a resolved action was not recognised, so the
  // accepted names are listed.
  if (action.action) return checkDescription(*action.action, action.offset);
  if (action.name.empty()) return "nothing (no action)";
  return concat("nothing (", quoted(action.name), " is not ", actionNamesText(), ")");
}

// "    warning: unknown key 'actoin' at line 5, column 7 is ignored; did you
// mean 'action'?", in yellow.
void appendUnknownKey(TextBuilder& out, const UnknownKey& unknown, std::string_view indent) {
  // A key without an entry index stands at the top level, and that decides which set of keys the
  // suggestion comes from.
  const bool topLevel = !unknown.entry;
  out << kYellow << indent << "warning: unknown key " << quoted(visibleControls(unknown.key))
      << unknown.place << " is ignored";
  if (const auto likely = likelyKey(unknown.key, topLevel ? KeyScope::topLevel : KeyScope::entry)) {
    out << "; did you mean '" << *likely << "'?";
  } else if (topLevel && likelyKey(unknown.key, KeyScope::entry) == unknown.key) {
    // Reached when the top level has no similar key but the suggestion among the entry keys is the
    // key itself, so it is spelled correctly in the wrong place. An empty suggestion compares
    // unequal and prints nothing.
    out << "; it is a key of an entry, inside \"entries\"";
  }
  out << kReset << "\n";
}

// The parameter entry selects whose keys are printed: nullopt equals only nullopt and gives the
// top-level keys, while index 0 gives those of the first entry.
void appendUnknownKeys(TextBuilder& out, const std::vector<UnknownKey>& keys,
                       std::optional<std::size_t> entry, std::string_view indent) {
  for (const UnknownKey& unknown : keys) {
    // A layout's unknown keys stop the run: they never reach the report.
    if (unknown.entry == entry && !unknown.layout) appendUnknownKey(out, unknown, indent);
  }
}

// The adopted processes whose windows the run would leave alone because
// they run with higher rights: one line each.
void appendRefusedProcesses(TextBuilder& out, const EntryPlan& plan,
                            const ProcessMap::NodeList& running, Desktop& desktop) {
  if (!plan.action.action) return;
  // Read once before the loop, because every process below is compared with the same level of this
  // program.
  const auto own = desktop.ownIntegrityLevel();
  for (const ProcessMapNode* node : running) {
    const std::uint32_t pid = node->Proc.th32ProcessID;
    if (const auto reason = higherRightsReason(desktop, pid, own)) {
      out << "    process " << pid << " (" << node->Name << ") " << *reason
          << ", so its windows would be left alone\n";
    }
  }
}

// "    layout 2 applies: 2 monitors, primary 1920x1080" or "    no layout
// applies (1 monitor, primary 1366x768); the entry's own placement", for an
// entry with layouts, then "    place windows: on monitor 2 at left 0, top
// 0, width 50%, height 100% of its work area, now {...}; then maximized" for
// the placement that applies; nothing for an entry that never places.
void appendPlacement(TextBuilder& out, const EntryPlan& plan,
                     const std::vector<MonitorInfo>& monitors) {
  if (!plan.places()) return;
  // The index counts from 0 and the report from 1, so index 1 is printed as layout 2. Without a
  // value, the entry's own placement is the one described.
  const std::optional<std::size_t> layout = plan.layoutFor(monitors);
  if (!plan.layouts.empty()) {
    const std::string set = monitorSetText(monitorSetOf(monitors));
    if (layout) {
      out << "    layout " << *layout + 1 << " applies: " << set << "\n";
    } else {
      out << "    no layout applies (" << set << "); the entry's own placement\n";
    }
  }
  const PlacementRequest& place = plan.placementFor(monitors);
  // An entry can place windows on some set of monitors and still have nothing to do on the present
  // one, so this is tested apart from places() above.
  if (!place.active()) {
    out << "    place windows: none on these monitors\n";
    return;
  }
  // The text values must come from the same source as the request, the layout or the entry: they
  // are printed as written, but only after the request says that there is a position.
  const OptionalList& position = layout ? plan.layouts[*layout].position : plan.entry.Position;
  out << "    place windows: ";
  // The index of the monitor whose work area the position can be worked out for. It stays empty
  // when each window keeps its own monitor or when no monitor is known, and then no rectangle is
  // printed.
  std::optional<std::size_t> monitor;
  if (place.monitor == 0) {
    out << "on the monitor each is on";
  } else if (place.monitor > static_cast<std::int64_t>(monitors.size())) {
    out << "on monitor " << place.monitor << " (not connected: on the primary monitor instead)";
    // Index 0 stands for the primary monitor here. With two monitors, a request for monitor 3
    // falls back to index 0; with an empty list there is nothing to index, so the value stays
    // unset.
    if (!monitors.empty()) monitor = 0;
  } else {
    out << "on monitor " << place.monitor;
    // Monitor numbers count from 1, so monitor 2 is index 1. Numbers past the end of the list went
    // to the branch above, which keeps the lookup below within the list.
    monitor = static_cast<std::size_t>(place.monitor - 1);
  }
  if (place.position) {
    const std::vector<std::string>& values = *position;
    out << " at left " << values[0] << ", top " << values[1] << ", width " << values[2]
        << ", height " << values[3] << " of " << (monitor ? "its" : "the") << " work area";
    if (monitor) {
      // Works the position out against the work area as it is at this moment, so the rectangle can
      // differ once the monitors change.
      const Rect r = rectFromPosition(*place.position, monitors[*monitor].workArea);
      out << ", now " << rectFieldsText(r.Left, r.Top, r.Right, r.Bottom);
    }
  } else if (place.monitor != 0) {
    out << ", keeping their size";
  }
  if (place.state == WindowStateChoice::leave) {
    out << "; state unchanged\n";
  } else {
    out << "; then " << windowStateName(place.state) << "\n";
  }
}

// The caller passes started as true only when it expects the start to succeed. For an adopted
// program or a failing start the delay lines are left out, since no start comes before the
// actions; the other lines do not depend on it.
void appendActions(TextBuilder& out, const EntryPlan& plan, bool started,
                   const std::vector<MonitorInfo>& monitors) {
  const Entry& entry = plan.entry;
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
  appendPlacement(out, plan, monitors);
  out << "    windows: " << actionText(plan.action) << "\n";
  if (entry.Watch > 0) {
    out << "    then watch " << delaySecondsText(entry.Watch)
        << " seconds for new and restored windows"
        << (plan.places() ? ", and windows that leave their place" : "") << "\n";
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
  // The remark appears only when the shortcut has a working directory that gives way to the
  // entry's. An empty one has nothing to give way, so it is shown as "(none)" alone.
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
  // Relies on checkReport calling it only for entries that nothing holds back: the computer, day
  // and power lines state a match without testing it again.
  const EntryPlan& plan = prepared.plans[index];
  const Entry& entry = plan.entry;
  if (entry.Computers) {
    out << "    for computers " << listText(entry.Computers) << ": this one, "
        << quoted(prepared.computerName) << ", matches\n";
  }
  if (entry.Days) {
    // The fallback of -1 keeps an unknown weekday from being read out of an empty optional;
    // dayName has to accept it.
    out << "    on days " << listText(entry.Days) << ": today, "
        << dayName(prepared.moment.weekday.value_or(-1)) << ", is one\n";
  }
  if (plan.conditions.power) {
    // An unknown power source does not hold the entry back, so the line says that the entry runs
    // instead of claiming a match.
    out << "    on " << (*plan.conditions.power == PowerSource::ac ? "AC" : "battery") << " power: "
        << (prepared.moment.power == PowerSource::unknown ? "the system cannot tell the power "
                                                            "source, so it runs"
                                                          : "it is")
        << "\n";
  }
  if (!plan.after.empty()) {
    std::vector<std::string> names;
    // The list holds indexes into prepared.plans, not names, so it is valid only while the plans
    // keep their order.
    for (const std::size_t other : plan.after) {
      names.push_back(quoted(prepared.plans[other].entry.Name));
    }
    out << "    first waits for " << namesText(names) << "\n";
  }
  if (entry.StartDelay > 0) {
    out << "    start delay: " << delaySecondsText(entry.StartDelay) << " seconds\n";
  }
}

// The processes that a run would adopt: those of its app ID for a packaged
// app, those named `name` (the entry's adoption name) else; empty when none
// runs or the entry adopts nothing.
ProcessMap::NodeList runningProcesses(const Entry& entry, const std::string& name,
                                      const ProcessMap& processes, Desktop& desktop) {
  if (entry.App.empty()) {
    // A null pointer means that no process has the name and becomes an empty list. Otherwise the
    // list is copied, so the caller owns what it gets.
    const ProcessMap::NodeList* running = processes.findByName(name);
    return running ? *running : ProcessMap::NodeList{};
  }
  // The search by app ID does not use the adoption name, so whether the entry adopts at all has to
  // be tested here.
  if (!entry.Adopt) return {};
  ProcessMap::NodeList found;
  // The map's lookup goes by name and cannot find an app ID, so each process of the snapshot is
  // tested in turn.
  for (const auto& [pid, node] : *processes.Map) {
    if (runsApp(desktop, pid, entry.App)) found.push_back(node);
  }
  return found;
}

// The packaged app a start would ask the system for, or why it cannot.
// Returns whether the start would fail.
bool appendAppLaunch(TextBuilder& out, const PreparedRun& prepared, std::size_t index,
                     Desktop& desktop) {
  const Entry& entry = prepared.plans[index].entry;
  out << (entry.Adopt ? "not running, " : "not adopting, ") << "would start app "
      << quoted(entry.App) << "\n";
  appendTurn(out, prepared, index);
  // Variables are expanded before the arguments are built, so the line shows the arguments as they
  // stand after expansion.
  const std::string arguments = appArguments(withVariablesExpanded(entry, desktop));
  out << "    arguments: " << (arguments.empty() ? std::string("(none)") : arguments) << "\n";
  if (!entry.Expand) out << "    expand: false (%NAME% is passed as written)\n";
  // This asks whether apps can be started without starting one. The answer is also returned, so
  // that checkReport counts the entry as failing and leaves out the delay after the start.
  const Status possible = desktop.canActivateApps();
  if (!possible) out << "    the start would fail: " << possible.error().message << "\n";
  return !possible;
}

// "the folder '<path>' in explorer.exe", "the document '<path>' with
// <program>", "'<url>' with <program>", or, when the system names no
// program, "... through the shell, which names no program for it: <why>".
std::string opensWithText(const ShellTarget& target) {
  // The handler holds either a program or the error that says why none was named. A missing one
  // changes the wording only; it is not counted as a failed start here.
  if (!target.handler) {
    return concat(shownTarget(target), " through the shell, which names no program for it: ",
                  target.handler.error().message);
  }
  return concat(shownTarget(target), target.kind == TargetKind::folder ? " in " : " with ",
                target.handler.value());
}

// What the shell would be given besides the document, folder or URL.
void appendShellOpen(TextBuilder& out, const Entry& entry, const ShellOpenRequest& open) {
  if (!open.parameters.empty()) out << "    parameters: " << open.parameters << "\n";
  out << "    working directory: "
      << (open.workdir.empty() ? std::string("(the current one)") : open.workdir) << "\n";
  // Both tests are needed: the entry may give no start state, and the show command is an optional
  // that is read in the line below.
  if (!entry.StartState.empty() && open.showWindow) {
    out << "    start state: " << entry.StartState << " (show command " << *open.showWindow
        << ")\n";
  }
}

// The conditions the entry waits for before it adopts or starts its
// program, each with whether it holds now.
void appendWaitFor(TextBuilder& out, const WaitPlan& plan, Desktop& desktop) {
  if (plan.conditions.empty()) return;
  out << "    waits up to " << delaySecondsText(plan.timeoutMs)
      << " seconds, before it adopts or starts, for:\n";
  // The results are matched to the conditions by index, so checkConditions must keep their order
  // and return no more results than there are conditions. They describe this moment; the report
  // does not wait for the timeout.
  const std::vector<ConditionState> states = checkConditions(plan.conditions, plan.expand, desktop);
  for (std::size_t i = 0; i < states.size(); ++i) {
    out << "        " << plan.conditions[i].text;
    if (states[i].holds) {
      out << ": holds now\n";
    } else {
      out << ": does not hold now"
          << (states[i].why.empty() ? "" : concat(" (", states[i].why, ")")) << "\n";
    }
  }
}

// The program a start would run, or why the start would fail.
void appendLaunch(TextBuilder& out, const PreparedRun& prepared, std::size_t index,
                  const LaunchPlan& plan) {
  const Entry& entry = prepared.plans[index].entry;
  out << (entry.Adopt ? "not running, " : "not adopting, ");
  if (plan.shellTarget) {
    out << "would open " << opensWithText(*plan.shellTarget) << "\n";
  } else {
    out << "would start " << quoted(plan.commandText) << "\n";
  }
  if (plan.shortcut) appendShortcut(out, *plan.shortcut);
  appendTurn(out, prepared, index);
  // This prints a warning and goes on. Whether the start counts as failing depends on plan.failure
  // alone.
  if (plan.workdir && plan.workdir->state == WorkdirPlan::State::missing) {
    out << "    warning: working directory " << quoted(plan.workdir->cleaned)
        << " does not exist; the program would start in the current one\n";
  }
  if (!entry.Commandline.empty()) {
    out << "    commandline, passed as written: " << visibleNul(entry.Commandline) << "\n";
  }
  if (!entry.Expand) out << "    expand: false (%NAME% is passed as written)\n";
  // After a failure the remaining parts of the plan are not read, so they need not be filled.
  // Lines that are useful in either case therefore have to be written above this point.
  if (plan.failure) {
    out << "    the start would fail: " << plan.failure->message << "\n";
    return;
  }
  // A shell target is described by plan.open and a program by plan.launch, so the lines below do
  // not apply to it.
  if (plan.shellTarget) {
    appendShellOpen(out, entry, plan.open);
    return;
  }
  out << "    program: " << plan.launch.program << "\n";
  out << "    command line: " << plan.launch.commandLine << "\n";
  out << "    working directory: "
      << (plan.launch.workdir.empty() ? std::string("(the current one)") : plan.launch.workdir)
      << "\n";
  if (!entry.StartState.empty() && plan.launch.showWindow) {
    out << "    start state: " << entry.StartState << " (show command " << *plan.launch.showWindow
        << ")\n";
  }
}

}  // namespace

CheckReport checkReport(const std::string& configPath, const PreparedRun& prepared,
                        Desktop& desktop) {
  const auto listed = desktop.monitors();
  // A failed read gives an empty list and the report goes on: the error is printed once under the
  // heading, and placements are then described without a rectangle.
  const std::vector<MonitorInfo> monitors =
      numberedMonitors(listed ? listed.value() : std::vector<MonitorInfo>{});
  CheckReport report;
  TextBuilder out;
  out << "Configuration " << configPath << ": " << prepared.plans.size()
      << (prepared.plans.size() == 1 ? " entry" : " entries") << "\n";
  if (!listed) out << "The monitors could not be read: " << listed.error().message << "\n";
  if (prepared.hotKey) {
    out << "Hot key " << prepared.hotKey->text << ": puts the windows back while resident\n";
  }
  // Like the notices below, this is printed only when its flag says that the value was given, so a
  // configuration without the key gets no line about it.
  if (prepared.settleGiven) {
    out << "Settle: " << delaySecondsText(prepared.settleMs)
        << " seconds of unchanged monitors before windows are put back\n";
  }
  if (prepared.notifyGiven) {
    switch (prepared.notify) {
      case NotifyWhen::errors:
        out << "Notify: a notice when a run of startletsw has errors\n";
        break;
      case NotifyWhen::always:
        out << "Notify: a notice after every run of startletsw, errors or not\n";
        break;
      case NotifyWhen::never:
        out << "Notify: no notices\n";
        break;
    }
  }
  // Passing nullopt picks the top-level keys and needs no indent; the keys of an entry follow
  // under that entry.
  appendUnknownKeys(out, prepared.unknownKeys, std::nullopt, "");
  for (std::size_t index = 0; index < prepared.plans.size(); ++index) {
    const EntryPlan& plan = prepared.plans[index];
    const Entry& entry = plan.entry;
    out << "Entry " << index + 1 << " " << quoted(entry.Name) << ": ";
    const std::optional<std::string> skipped = skippedBecause(plan, prepared);
    // An entry is described further only when it is enabled and nothing skips it. The branches
    // below choose which reason to print, with disabled first, then the computer, then the rest.
    const bool runs = !entry.Disabled && !skipped;
    if (entry.Disabled) {
      out << "disabled\n";
    } else if (!runsOnComputer(entry, prepared.computerName)) {
      out << "not for this computer (" << quoted(prepared.computerName) << " matches none of "
          << listText(entry.Computers) << ")\n";
    } else if (skipped) {
      out << *skipped << "\n";
    }
    if (!runs) {
      // The continue passes over the call at the end of the loop, so the unknown keys of an entry
      // that does not run are reported here.
      appendUnknownKeys(out, prepared.unknownKeys, index, "    ");
      continue;
    }
    // Gathered for adopted and started programs alike and printed after the other details, so an
    // entry that already runs can still count as failing.
    const std::vector<std::string> faults = actionFaults(plan);
    bool startFails = false;
    // A packaged app has no shell target. The same value feeds the adoption name, the wording and
    // the launch plan, so that all three speak of the same target.
    const std::optional<ShellTarget> shellTarget =
        entry.App.empty() ? shellTargetOf(desktop, entry) : std::nullopt;
    // The list is declared in the condition and the branches that describe a start are reached
    // only when it is empty, so a program to be adopted is never also reported as one to start.
    if (const ProcessMap::NodeList running =
            runningProcesses(entry, adoptionName(entry, shellTarget), *prepared.snapshot, desktop);
        !running.empty()) {
      out << "already running with pids:";
      for (const ProcessMapNode* node : running) out << ' ' << node->Proc.th32ProcessID;
      out << "\n";
      if (shellTarget && entry.Procname.empty()) {
        out << "    would not open " << opensWithText(*shellTarget)
            << ", which runs already (\"adopt\": false opens it all the same)\n";
      }
      appendTurn(out, prepared, index);
      if (!entry.StartState.empty()) {
        out << "    start state: " << entry.StartState
            << " (no effect: the program runs already)\n";
      }
      appendRefusedProcesses(out, plan, running, desktop);
      appendActions(out, plan, false, monitors);
    } else if (!entry.App.empty()) {
      startFails = appendAppLaunch(out, prepared, index, desktop);
      appendActions(out, plan, !startFails, monitors);
    } else {
      const LaunchPlan launch = planLaunch(desktop, entry, plan.startShow, shellTarget);
      appendLaunch(out, prepared, index, launch);
      appendActions(out, plan, !launch.failure, monitors);
      // "the start would fail" said why.
      startFails = launch.failure.has_value();
    }
    appendWaitFor(out, plan.waitFor, desktop);
    for (const std::string& fault : faults) out << "    would fail: " << fault << "\n";
    appendUnknownKeys(out, prepared.unknownKeys, index, "    ");
    // Counts entries and not problems: an entry whose start fails and that has two faults as well
    // adds 1.
    if (startFails || !faults.empty()) ++report.failingEntries;
  }
  report.text = std::move(out).str();
  return report;
}

int runCheck(RunnerServices& services, const std::string& configPath, LogSink& out,
             const std::optional<std::string>& registration) {
  std::optional<PreparedRun> prepared = prepareRun(services, configPath, false);
  // Without a prepared run there is nothing to describe, so this returns before the report is
  // built or written.
  if (!prepared) return kExitDriverFailed;
  CheckReport report = checkReport(configPath, *prepared, services.desktop);
  std::string text = std::move(report.text);
  // The registration comes as a line without its line break, which is added here. It stands
  // between the entries and the verdict.
  if (registration) text += *registration + "\n";
  if (report.failingEntries > 0) {
    text += concat(report.failingEntries, report.failingEntries == 1 ? " entry" : " entries",
                   " would fail. Nothing was started.\n");
  } else {
    text += "The configuration is valid and every path exists. Nothing was started.\n";
  }
  // The whole text goes to the sink in one call, after the verdict is known. The exit code below
  // uses the same count as the verdict, so the two cannot disagree.
  out.write(text);
  return report.failingEntries > 0 ? kExitRunnerErrors : kExitCompleted;
}

}  // namespace startlets
