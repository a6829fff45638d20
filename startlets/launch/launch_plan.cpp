#include "startlets/launch/launch_plan.hpp"

#include <vector>

#include "startlets/launch/command_line.hpp"
#include "startlets/launch/environment.hpp"
#include "startlets/launch/exe_search.hpp"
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
  const std::vector<std::string>& flags = entry.Flags ? *entry.Flags : std::vector<std::string>{};
  for (std::size_t i = 0; i < flags.size(); ++i) {
    if (holdsNul(flags[i])) {
      return Error{concat("CreateProcess ", visibleNul(entry.Path), ": argument ", i + 1, " (",
                          visibleNul(flags[i]), ") contains a NUL character")};
    }
  }
  return std::nullopt;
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

LaunchPlan planLaunch(System& system, const Entry& entry) {
  LaunchPlan plan;
  const std::vector<std::string> arguments = entry.Flags.value_or(std::vector<std::string>{});

  // The program path and the working directory; a shortcut supplies both,
  // and arguments of its own that go before the flags.
  std::string programPath = entry.Path;
  std::string workdirText = entry.Workdir;
  std::string shortcutArguments;
  // The command text: the program as shown, then the arguments, each after
  // one space, without quoting.
  const auto commandText = [&](std::string shown) {
    if (!shortcutArguments.empty()) shown += " " + shortcutArguments;
    for (const std::string& argument : arguments) shown += " " + argument;
    return shown;
  };
  if (isShortcutPath(entry.Path)) {
    Result<ShortcutTarget> shortcut = resolveShortcutOf(system, entry.Path);
    if (!shortcut) {
      plan.commandText = commandText(entry.Path);
      plan.failure = shortcut.error();
      return plan;
    }
    plan.shortcut = shortcut.value();
    programPath = shortcut.value().target;
    shortcutArguments = shortcut.value().arguments;
    if (workdirText.empty()) workdirText = shortcut.value().workdir;
    // ---- Start state from a shortcut ----
    // The shortcut's show command is how the program's first window shows,
    // unless the entry sets "startstate".
    if (entry.StartState.empty()) {
      plan.launch.showWindow = static_cast<std::uint16_t>(shortcut.value().showCommand);
    }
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
  if (const std::size_t length = utf8ToUtf16(appliedWorkdir).size(); length > kMaxWorkdirLength) {
    plan.failure =
        Error{concat("chdir ", appliedWorkdir, ": the working directory is ", length,
                     " characters long; the system accepts at most ", kMaxWorkdirLength)};
    return plan;
  }
  plan.launch.program = program.value();
  plan.launch.commandLine = buildCommandLine(programPath, shortcutArguments, arguments);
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
