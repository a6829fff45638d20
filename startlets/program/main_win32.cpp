// Program entry on Windows: read the command line, bind the windowing
// functions, set up the log channels (and "main.log" for a run), then hand
// over to the driver, the check, the logon registration, the import or the
// listings of the desktop.
//
// Built twice: startlets.exe for the console, and with STARTLETS_WINDOWLESS
// startletsw.exe, linked for the GUI subsystem so that a logon run opens no
// console window. Without a console nobody sees standard output, so that
// build writes the entry lines to main.log as well.
#include "startlets/win32/windows_api.hpp"

#include <optional>
#include <string>
#include <vector>

#include "startlets/commands/logon_command.hpp"
#include "startlets/app/options.hpp"
#include "startlets/app/program_arguments.hpp"
#include "startlets/app/version.hpp"
#include "startlets/config/config_writer.hpp"
#include "startlets/commands/check_report.hpp"
#include "startlets/commands/desktop_listing.hpp"
#include "startlets/run/driver.hpp"
#include "startlets/text/format.hpp"
#include "startlets/text/utf8.hpp"
#include "startlets/win32/desktop_win32.hpp"
#include "startlets/win32/logon_items_win32.hpp"
#include "startlets/win32/logon_registration.hpp"
#include "startlets/win32/output_win32.hpp"
#include "startlets/win32/user32_bindings.hpp"
#include "startlets/win32/win32_text.hpp"

using namespace startlets;

namespace {

#ifdef STARTLETS_WINDOWLESS
constexpr bool kWindowless = true;
constexpr const char* kCommandName = "startletsw";
#else
constexpr bool kWindowless = false;
constexpr const char* kCommandName = "startlets";
#endif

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

void writeTo(DWORD which, const std::string& text) { win32::StdHandleSink(which).write(text); }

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

int registrationFailed(std::string_view what, const Error& error) {
  writeTo(STD_ERROR_HANDLE, concat(kCommandName, ": ", what, ": ", error.message, "\n"));
  return kExitRegistrationFailed;
}

// --register: after the same check as --check (its errors on standard
// error), makes the current user's logon run the windowless program on the
// configuration at `configPath` (absolute; the caller entered its folder).
int registerAtLogon(RunnerServices& services, const std::string& configPath) {
  auto program = win32::windowlessProgramBeside();
  if (!program) return registrationFailed("cannot register at logon", program.error());
  if (!prepareRun(services, configPath, false)) return kExitDriverFailed;
  auto command = logonCommand(program.value(), configPath);
  if (!command) return registrationFailed("cannot register at logon", command.error());
  auto previous = win32::readLogonRegistration();
  auto written = win32::writeLogonRegistration(command.value());
  if (!written) return registrationFailed("cannot register at logon", written.error());
  std::string text;
  if (previous && previous.value()) {
    text = concat("Replaced the logon registration: ", command.value(), "\n",
                  "It was: ", *previous.value(), "\n");
  } else {
    text = concat("Registered at logon: ", command.value(), "\n");
  }
  // A registration switched off in the Startup tab would not run: switch it
  // on, as the tab does, and say so.
  auto off = win32::registrationSwitchedOff();
  if (!off) return registrationFailed("cannot register at logon", off.error());
  if (off.value()) {
    auto on = win32::switchRegistrationOn();
    if (!on) return registrationFailed("cannot register at logon", on.error());
    text += "It was switched off in the Startup tab; switched it on again.\n";
  }
  text += concat("The value ", win32::kRunValueShown,
                 " runs it at every logon of this user; 'startlets --unregister' removes it.\n");
  writeTo(STD_OUTPUT_HANDLE, text);
  return kExitCompleted;
}

// --unregister: removes the value, saying what it ran, or that there was none.
int unregisterAtLogon() {
  const char* const what = "cannot remove the logon registration";
  auto previous = win32::readLogonRegistration();
  if (!previous) return registrationFailed(what, previous.error());
  auto removed = win32::removeLogonRegistration();
  if (!removed) return registrationFailed(what, removed.error());
  if (removed.value() && previous.value()) {
    writeTo(STD_OUTPUT_HANDLE, concat("Removed the logon registration: ", *previous.value(), "\n"));
  } else {
    writeTo(STD_OUTPUT_HANDLE, "There was no logon registration to remove.\n");
  }
  return kExitCompleted;
}

// --import: prints a configuration holding the current user's logon
// programs; every item or place that cannot be read is a line on standard
// error, and the exit status is then 4. Changes nothing.
int printLogonItems(System& system) {
  const ImportResult imported = importLogonItems(system, win32::readLogonItems());
  writeTo(STD_OUTPUT_HANDLE, writeConfiguration(imported.entries));
  if (imported.problems.empty()) return kExitCompleted;
  std::string problems;
  for (const std::string& line : imported.problems)
    problems += concat(kCommandName, ": ", line, "\n");
  writeTo(STD_ERROR_HANDLE, problems);
  return kExitRunnerErrors;
}

// The line of --check about the registration; reading it does not decide
// the check's outcome.
std::string registrationLineForCheck() {
  auto registered = win32::readLogonRegistration();
  if (!registered)
    return concat("Logon registration: cannot be read: ", registered.error().message);
  return registrationLine(registered.value(), win32::registrationSwitchedOff());
}

}  // namespace

int main() {
  auto options = parseOptions(commandLineArguments());
  if (!options) {
    writeTo(STD_ERROR_HANDLE,
            concat(kCommandName, ": ", options.error().message, "\n\n", usageText(kCommandName)));
    return kExitUsage;
  }
  if (options.value().command == Command::help) {
    writeTo(STD_OUTPUT_HANDLE, usageText(kCommandName));
    return kExitCompleted;
  }
  if (options.value().command == Command::version) {
    writeTo(STD_OUTPUT_HANDLE, concat(kProgramName, " ", kVersion, "\n"));
    return kExitCompleted;
  }
  if (options.value().command == Command::unregisterAtLogon) return unregisterAtLogon();

  auto functions = win32::bindWindowFunctions("user32.dll");
  if (!functions) {
    win32::writeAll(GetStdHandle(STD_ERROR_HANDLE), functions.error().message + "\n");
    return kExitBindingFailed;
  }

  // The listings only read the desktop: no configuration, no main.log.
  if (options.value().command == Command::windows || options.value().command == Command::capture) {
    win32::Win32Desktop desktop(functions.value());
    if (options.value().command == Command::windows) {
      auto listing = windowsListing(desktop, options.value().windowsPattern);
      if (!listing) {
        writeTo(STD_ERROR_HANDLE, listing.error().message + "\n");
        return kExitDriverFailed;
      }
      writeTo(STD_OUTPUT_HANDLE, listing.value());
      return kExitCompleted;
    }
    auto capture = captureConfiguration(desktop);
    if (!capture) {
      writeTo(STD_ERROR_HANDLE, capture.error().message + "\n");
      return kExitDriverFailed;
    }
    writeTo(STD_OUTPUT_HANDLE, capture.value().configuration);
    if (!capture.value().notes.empty()) writeTo(STD_ERROR_HANDLE, capture.value().notes);
    return kExitCompleted;
  }

  win32::LocalClock clock;
  win32::StdHandleSink standardOutput(STD_OUTPUT_HANDLE);
  win32::StdHandleSink standardError(STD_ERROR_HANDLE);
  LogChannel general(clock, "", "", {&standardError});
  LogChannel error(clock, std::string(kErrorPrefix), "", {&standardError});
  win32::Win32Desktop desktop(functions.value());
  RunnerServices services{desktop, clock, Logs{general, error}, {&standardOutput}};

  if (options.value().command == Command::importLogonItems) return printLogonItems(desktop);

  std::string configPath = configurationPath(desktop);
  // The logon run reads the configuration by its absolute path, in its folder.
  if (options.value().command == Command::registerAtLogon && !options.value().configFile) {
    options.value().configFile = configPath;
  }
  if (options.value().configFile) {
    auto entered = enterConfigFolder(*options.value().configFile);
    if (!entered) {
      error.print(concat("Error reading startlets file: ", entered.error().message));
      return kExitDriverFailed;
    }
    configPath = entered.value();
  }

  if (options.value().command == Command::check) {
    // Touches no file: errors go to standard error, the report to standard output.
    return runCheck(services, configPath, standardOutput, registrationLineForCheck());
  }
  if (options.value().command == Command::registerAtLogon) {
    return registerAtLogon(services, configPath);
  }

  auto logFile = win32::LogFileSink::create(L"main.log", "main.log");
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
  if (kWindowless) services.entryLogSinks.push_back(&watchedLog);
  return runDriver(services, configPath);
}
