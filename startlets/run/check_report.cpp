#include "startlets/run/check_report.hpp"

#include "startlets/launch/launch_plan.hpp"
#include "startlets/launch/shortcut.hpp"
#include "startlets/text/format.hpp"
#include "startlets/run/click_offset.hpp"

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

void appendActions(TextBuilder& out, const Entry& entry, bool started) {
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
  out << "    windows: " << actionText(entry.Action, entry) << "\n";
  if (entry.Watch > 0) {
    out << "    then watch " << delaySecondsText(entry.Watch)
        << " seconds for new and restored windows\n";
  }
}

// What the entry's shortcut resolves to.
void appendShortcut(TextBuilder& out, const Entry& entry, const ShortcutTarget& shortcut) {
  out << "    shortcut " << quoted(entry.Path) << " resolves to\n";
  out << "        target: " << shortcut.target << "\n";
  out << "        arguments: " << (shortcut.arguments.empty() ? "(none)" : shortcut.arguments)
      << "\n";
  out << "        working directory: " << (shortcut.workdir.empty() ? "(none)" : shortcut.workdir)
      << (shortcut.workdir.empty() || entry.Workdir.empty() ? "" : " (the entry's workdir applies)")
      << "\n";
  out << "        show command: " << showCommandText(shortcut.showCommand)
      << (entry.StartState.empty() ? "" : " (the entry's startstate applies)") << "\n";
}

}  // namespace

std::string checkReport(const std::string& configPath, const PreparedRun& prepared,
                        System& system) {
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
      appendActions(out, entry, false);
      continue;
    }
    const LaunchPlan plan = planLaunch(system, entry);
    out << "not running, would start " << quoted(plan.commandText) << "\n";
    if (plan.shortcut) appendShortcut(out, entry, *plan.shortcut);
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
    }
    appendActions(out, entry, !plan.failure);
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
