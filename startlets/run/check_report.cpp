#include "startlets/run/check_report.hpp"

#include "startlets/desktop/placement.hpp"
#include "startlets/launch/launch_plan.hpp"
#include "startlets/run/click_offset.hpp"
#include "startlets/text/format.hpp"

namespace startlets {
namespace {

std::string quoted(const std::string& text) { return concat("'", visibleNul(text), "'"); }

// What the post-launch phase would do with the windows of one process.
std::string actionText(const std::string& action, const Entry& entry) {
  if (action == "hide") return "minimise";
  if (action == "close") return "close";
  if (action == "click") {
    const auto offset = clickOffsetOf(entry.ActionParams);
    if (offset) {
      return concat("click at ", offset.value().x, ", ", offset.value().y,
                    " from the top-left corner");
    }
    switch (offset.error().kind) {
      case ClickOffsetError::Kind::kTooFew:
        return "click (fails: fewer than 2 action params)";
      case ClickOffsetError::Kind::kBadX:
        return concat("click (fails: x: ", offset.error().parseMessage, ")");
      case ClickOffsetError::Kind::kBadY:
        return concat("click (fails: y: ", offset.error().parseMessage, ")");
    }
  }
  if (action.empty()) return "nothing (no action)";
  return concat("nothing (", quoted(action), " is not hide, close or click)");
}

// "    place windows: on monitor 2 at left 0, top 0, width 50%, height 100% of
// its work area, now {...}; then maximized", or nothing without placement.
void appendPlacement(TextBuilder& out, const Entry& entry,
                     const std::vector<MonitorInfo>& monitors) {
  const auto spec = placementSpecOf(entry);  // checked at start-up
  if (!spec || !spec.value().active()) return;
  const PlacementSpec& place = spec.value();
  out << "    place windows: ";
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
    const std::vector<std::string>& values = *entry.Position;
    out << " at left " << values[0] << ", top " << values[1] << ", width " << values[2]
        << ", height " << values[3] << " of " << (monitor ? "its" : "the") << " work area";
    if (monitor) {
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

void appendActions(TextBuilder& out, const Entry& entry, bool started,
                   const std::vector<MonitorInfo>& monitors) {
  if (started) {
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
    const auto spec = placementSpecOf(entry);
    out << "    then watch " << delaySecondsText(entry.Watch)
        << " seconds for new and restored windows"
        << (spec && spec.value().active() ? ", and windows that leave their place" : "") << "\n";
  }
}

}  // namespace

std::string checkReport(const std::string& configPath, const PreparedRun& prepared,
                        Desktop& desktop) {
  const std::vector<MonitorInfo> monitors = numberedMonitors(desktop.monitors());
  TextBuilder out;
  out << "Configuration " << configPath << ": " << prepared.entries.size()
      << (prepared.entries.size() == 1 ? " entry" : " entries") << "\n";
  std::size_t number = 0;
  for (const Entry& entry : prepared.entries) {
    out << "Entry " << ++number << " " << quoted(entry.Name) << ": ";
    if (entry.Disabled) {
      out << "disabled\n";
      continue;
    }
    const ProcessMap::NodeList* running = prepared.snapshot->findByName(entry.Procname);
    if (running) {
      out << "already running with pids:";
      for (const ProcessMapNode* node : *running) out << ' ' << node->Proc.th32ProcessID;
      out << "\n";
      if (!entry.StartState.empty()) {
        out << "    start state: " << entry.StartState
            << " (no effect: the program runs already)\n";
      }
      appendActions(out, entry, false, monitors);
      continue;
    }
    const LaunchPlan plan = planLaunch(desktop, entry);
    out << "not running, would start " << quoted(plan.commandText) << "\n";
    if (plan.workdir && plan.workdir->state == WorkdirPlan::State::missing) {
      out << "    warning: working directory " << quoted(plan.workdir->cleaned)
          << " does not exist; the program would start in the current one\n";
    }
    if (plan.failure) {
      out << "    the start would fail: " << plan.failure->message << "\n";
    } else {
      out << "    program: " << plan.launch.program << "\n";
      out << "    command line: " << plan.launch.commandLine << "\n";
      out << "    working directory: "
          << (plan.launch.workdir.empty() ? std::string("(the current one)") : plan.launch.workdir)
          << "\n";
      if (plan.launch.showWindow) {
        out << "    start state: " << entry.StartState << " (show command "
            << *plan.launch.showWindow << ")\n";
      }
    }
    appendActions(out, entry, !plan.failure, monitors);
  }
  return std::move(out).str();
}

int runCheck(RunnerServices& services, const std::string& configPath, LogSink& out,
             const std::optional<std::string>& registration) {
  std::optional<PreparedRun> prepared = prepareRun(services, configPath, false);
  if (!prepared) return kExitDriverFailed;
  std::string report = checkReport(configPath, *prepared, services.desktop);
  if (registration) report += *registration + "\n";
  report += "The configuration is valid and every path exists. Nothing was started.\n";
  out.write(report);
  return kExitCompleted;
}

}  // namespace startlets
