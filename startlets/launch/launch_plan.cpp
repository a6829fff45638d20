#include "startlets/launch/launch_plan.hpp"

#include <vector>

#include "startlets/launch/command_line.hpp"
#include "startlets/launch/environment.hpp"
#include "startlets/launch/exe_search.hpp"
#include "startlets/launch/expand_variables.hpp"
#include "startlets/launch/path_clean.hpp"
#include "startlets/launch/shortcut.hpp"
#include "startlets/text/format.hpp"
#include "startlets/text/utf8.hpp"

namespace startlets {
namespace {

bool holdsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// The system cuts a text at its first NUL, so such a value would start
// another program, directory or argument than the one the log shows.
std::optional<Error> nulCheck(const Entry& entry, const std::string& cleanedWorkdir) {
  if (holdsNul(cleanedWorkdir)) {
    return Error{concat("chdir ", visibleNul(cleanedWorkdir),
                        ": the working directory contains a NUL character")};
  }
  if (holdsNul(entry.Commandline)) {
    return Error{concat("CreateProcess ", visibleNul(entry.Path), ": the commandline (",
                        visibleNul(entry.Commandline), ") contains a NUL character")};
  }
  const std::vector<std::string>& flags = entry.Flags ? *entry.Flags : std::vector<std::string>{};
  for (std::size_t i = 0; i < flags.size(); ++i) {
    if (holdsNul(flags[i])) {
      return Error{concat("CreateProcess ", visibleNul(entry.Path), ": argument ", i + 1, " (",
                          visibleNul(flags[i]), ") contains a NUL character")};
    }
  }
  return std::nullopt;
}

std::string tooLong(std::size_t length) {
  return concat(length, " characters long; the system accepts at most ", kMaxWorkdirLength);
}

// The program starts in `applied` made absolute against the current
// directory, or, when `applied` is empty, in the current directory itself,
// which it inherits. The system refuses a longer one than it accepts (and
// Wine's process creation corrupts its caller's memory), so the length that
// counts is the absolute one, whatever the configuration wrote.
std::optional<Error> workdirLengthCheck(System& system, const std::string& applied) {
  const bool inherited = applied.empty();
  const Result<std::string> full = system.fullPath(inherited ? "." : applied);
  const std::string& real = full ? full.value() : applied;
  const std::size_t length = utf8ToUtf16(real).size();
  if (length <= kMaxWorkdirLength) return std::nullopt;
  if (inherited) {
    return Error{concat("chdir ", real,
                        ": startlets' own working directory, which the program would inherit, is ",
                        tooLong(length))};
  }
  if (isAbsoluteWindowsPath(applied)) {
    return Error{concat("chdir ", applied, ": the working directory is ", tooLong(length))};
  }
  return Error{concat("chdir ", applied, ": the working directory made absolute, ", real, ", is ",
                      tooLong(length))};
}

}  // namespace

std::string visibleNul(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\0') {
      out += "\\u0000";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

Result<std::optional<std::uint16_t>> startShowCommand(std::string_view startState) {
  if (startState.empty()) return std::optional<std::uint16_t>();
  if (startState == "normal") return std::optional<std::uint16_t>(kShowNormal);
  if (startState == "minimized") return std::optional<std::uint16_t>(kShowMinNoActive);
  if (startState == "maximized") return std::optional<std::uint16_t>(kShowMaximized);
  return Error{
      concat("startstate: '", startState, R"(' is not "normal", "minimized" or "maximized")")};
}

LaunchPlan planLaunch(System& system, const Entry& entry, std::optional<std::uint16_t> startShow) {
  return planLaunch(system, entry, startShow, shellTargetOf(system, entry));
}

LaunchPlan planLaunch(System& system, const Entry& configured,
                      std::optional<std::uint16_t> startShow,
                      std::optional<ShellTarget> shellTarget) {
  // Everything below, the lines that show the plan included, works with the
  // values as expanded.
  const Entry entry = withVariablesExpanded(configured, system);
  LaunchPlan plan;
  const std::vector<std::string> arguments = entry.Flags.value_or(std::vector<std::string>{});

  // The program path and the working directory; a shortcut supplies both,
  // and arguments of its own that go before the entry's command-line text
  // and its flags.
  std::string programPath = entry.Path;
  std::string workdirText = entry.Workdir;
  std::string shortcutArguments;
  // The text passed as written: the shortcut's arguments, then the entry's
  // "commandline", one space between them.
  const auto rawArguments = [&] {
    if (shortcutArguments.empty() || entry.Commandline.empty()) {
      return shortcutArguments + entry.Commandline;
    }
    return shortcutArguments + " " + entry.Commandline;
  };
  // The command text: the program as shown, then the arguments, each after
  // one space, without quoting.
  const auto commandText = [&](std::string shown) {
    if (const std::string raw = rawArguments(); !raw.empty()) shown += " " + raw;
    for (const std::string& argument : arguments) shown += " " + argument;
    return shown;
  };
  if (isShortcutPath(entry.Path)) {
    Result<ShortcutTarget> resolved = resolveShortcutOf(system, entry.Path);
    if (!resolved) {
      plan.commandText = commandText(entry.Path);
      plan.failure = resolved.error();
      return plan;
    }
    // The entry's own working directory and "startstate" take the place of
    // the shortcut's.
    ShortcutPlan shortcut{entry.Path, resolved.value(), workdirText.empty(),
                          entry.StartState.empty()};
    programPath = shortcut.resolved.target;
    shortcutArguments = shortcut.resolved.arguments;
    if (shortcut.workdirApplies) workdirText = shortcut.resolved.workdir;
    plan.shortcut = std::move(shortcut);
    // A target that cannot be started fails here, so that the check says
    // what the run would meet.
    if (auto unusable = unstartableTarget(system, entry.Path, plan.shortcut->resolved)) {
      plan.commandText = commandText(programPath);
      plan.failure = std::move(unusable);
      return plan;
    }
  }

  // ---- Start state ----
  // How the program's first window shows: the entry's "startstate", else
  // the shortcut's show command.
  if (startShow) {
    plan.launch.showWindow = startShow;
  } else if (plan.shortcut && plan.shortcut->showCommandApplies) {
    plan.launch.showWindow = static_cast<std::uint16_t>(plan.shortcut->resolved.showCommand);
  }

  std::string appliedWorkdir;
  if (!workdirText.empty()) {
    WorkdirPlan workdir{cleanPath(workdirText), WorkdirPlan::State::refused};
    if (!holdsNul(workdir.cleaned)) {
      workdir.state = system.fileKind(workdir.cleaned) == FileKind::missing
                          ? WorkdirPlan::State::missing
                          : WorkdirPlan::State::exists;
    }
    if (workdir.state == WorkdirPlan::State::exists) appliedWorkdir = workdir.cleaned;
    plan.workdir = workdir;
  }

  if (shellTarget) {
    plan.commandText = commandText(shellTarget->target);
    if (auto refused = nulCheck(entry, plan.workdir ? plan.workdir->cleaned : "")) {
      plan.failure = refused;
      return plan;
    }
    plan.open.file = shellTarget->target;
    plan.open.parameters = rawArguments();
    for (const std::string& argument : arguments) {
      if (!plan.open.parameters.empty()) plan.open.parameters += ' ';
      plan.open.parameters += quoteArgument(argument);
    }
    plan.open.workdir = appliedWorkdir;
    plan.open.showWindow = plan.launch.showWindow;
    plan.shellTarget = std::move(shellTarget);
    return plan;
  }

  Result<std::string> program = resolveProgram(system, programPath, appliedWorkdir);
  // The log shows the found file for a bare name, the path as written else.
  plan.commandText =
      commandText(program && isBareFileName(programPath) ? program.value() : programPath);
  if (!program) {
    plan.failure = program.error();
    return plan;
  }

  if (auto refused = nulCheck(entry, plan.workdir ? plan.workdir->cleaned : "")) {
    plan.failure = refused;
    return plan;
  }
  if (auto refused = workdirLengthCheck(system, appliedWorkdir)) {
    plan.failure = refused;
    return plan;
  }
  plan.launch.program = program.value();
  plan.launch.commandLine = buildCommandLine(programPath, rawArguments(), arguments);
  if (const std::size_t length = utf8ToUtf16(plan.launch.commandLine).size();
      length > kMaxCommandLineLength) {
    plan.failure =
        Error{concat("CreateProcess ", plan.launch.program, ": the command line is ", length,
                     " characters long; the system accepts at most ", kMaxCommandLineLength)};
    return plan;
  }
  plan.launch.workdir = appliedWorkdir;
  plan.launch.environmentBlock =
      environmentBlock(childEnvironment(system.environment(), system.getenv("SYSTEMROOT")));
  return plan;
}

}  // namespace startlets
