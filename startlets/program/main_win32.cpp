// Program entry on Windows: reads the command line, finds the mode of its
// command (modes_win32.cpp), provides what that mode needs (the bound
// windowing functions, the log channels, the configuration's folder) and
// runs it.
//
// Built twice: startlets.exe for the console, and with STARTLETS_WINDOWLESS
// startletsw.exe, linked for the GUI subsystem so that a logon run opens no
// console window.
#include "startlets/win32/windows_api.hpp"

#include <optional>
#include <string>
#include <vector>

#include "startlets/app/options.hpp"
#include "startlets/app/program_arguments.hpp"
#include "startlets/log/watched_sink.hpp"
#include "startlets/program/modes_win32.hpp"
#include "startlets/run/driver.hpp"
#include "startlets/text/format.hpp"
#include "startlets/text/utf8.hpp"
#include "startlets/win32/user32_bindings.hpp"
#include "startlets/win32/win32_text.hpp"

using namespace startlets;

namespace {

// The arguments after the program name, as UTF-8, split by the system's
// rules in portable code (the shell library that holds the system's
// splitter is not loaded for it).
std::vector<std::string> commandLineArguments() {
  const std::wstring_view line = GetCommandLineW();
  std::vector<std::string> arguments;
  for (const std::u16string& word : programArguments(std::u16string(line.begin(), line.end()))) {
    arguments.push_back(utf16ToUtf8(word));
  }
  return arguments;
}

// With --config FILE the program works in the file's folder, as if started
// there: relative paths in the file and "main.log" are taken from there.
// Returns the path to read (absolute), or the error a run would report.
// A device name (NUL, CON, COM1, in any folder) has no folder: it is read
// as given, so that the read says what it is, as for STARTLETS_PATH.
Result<std::string> enterConfigFolder(const std::string& file) {
  auto full = win32::fullPath("open", win32::widen(file));
  if (!full) return full.error();
  const std::wstring& path = full.value();
  if (path.rfind(L"\\\\.\\", 0) == 0) return file;
  const std::size_t nameStart = path.find_last_of(L"\\/") + 1;
  if (nameStart == path.size()) return Error{concat("open ", file, ": names a folder, not a file")};
  if (!SetCurrentDirectoryW(path.substr(0, nameStart).c_str())) {
    return win32::systemError("open", win32::narrow(path), GetLastError());
  }
  return win32::narrow(path);
}

}  // namespace

int main() {
  using program::Needs;
  win32::StdHandleSink standardOutput(STD_OUTPUT_HANDLE);
  win32::StdHandleSink standardError(STD_ERROR_HANDLE);

  auto options = parseOptions(commandLineArguments());
  if (!options) {
    standardError.write(concat(program::kCommandName, ": ", options.error().message, "\n\n",
                               usageText(program::kCommandName)));
    return kExitUsage;
  }
  const program::Mode& mode = program::modeOf(options.value().command);
  program::ModeContext context{options.value(), standardOutput, standardError,
                               nullptr,         nullptr,        ""};
  if (mode.needs == Needs::nothing) return mode.run(context);

  auto functions = win32::bindWindowFunctions("user32.dll");
  if (!functions) {
    win32::writeAll(GetStdHandle(STD_ERROR_HANDLE), functions.error().message + "\n");
    return kExitBindingFailed;
  }
  win32::Win32Desktop desktop(functions.value());
  context.desktop = &desktop;
  if (mode.needs == Needs::windowFunctions) return mode.run(context);

  win32::LocalClock clock;
  LogChannel general(clock, "", "", {&standardError});
  LogChannel error(clock, std::string(kErrorPrefix), "", {&standardError});
  RunnerServices services{desktop, clock, Logs{general, error}, {&standardOutput}};
  // What went wrong, for the notices.
  ErrorTally errorTally;
  error.setObserver(&errorTally);
  services.errorTally = &errorTally;
  context.services = &services;
  context.configPath = configurationPath(desktop);
  if (mode.configByAbsolutePath && !options.value().configFile) {
    options.value().configFile = context.configPath;
  }
  if (options.value().configFile) {
    auto entered = enterConfigFolder(*options.value().configFile);
    if (!entered) {
      error.print(concat("Error reading startlets file: ", entered.error().message));
      return kExitDriverFailed;
    }
    context.configPath = entered.value();
  }
  if (mode.needs == Needs::configuration) return mode.run(context);
  if (options.value().stay) {
    if (const auto failed = program::claimResidence(context)) return *failed;
  }

  // A resident instance that took over from another continues the day's
  // main.log, whose last line is the other's end.
  const bool tookOver = context.residentLock && context.residentLock->tookOverFrom;
  auto logFile = win32::LogFileSink::create(L"main.log", "main.log", tookOver);
  if (!logFile) {
    general.print(concat("Error creating log file: ", logFile.error().message));
    return kExitLogFileFailed;
  }
  // A line that main.log refuses is reported once on standard error and
  // counted in the run's last line.
  WatchedSink watchedLog(*logFile.value(), "main.log", standardError);
  services.logFile = &watchedLog;
  general.setSinks({&standardOutput, &watchedLog});
  error.setSinks({&watchedLog, &standardError, &standardOutput});
  // Without a console nobody sees standard output: the windowless program
  // writes the entry lines to main.log as well.
  if (program::kWindowless) services.entryLogSinks.push_back(&watchedLog);
  return mode.run(context);
}
