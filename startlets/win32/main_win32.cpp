// Program entry on Windows: read the command line, bind the windowing
// functions, set up the log channels (and "main.log" for a run), then hand
// over to the driver or to the check.
#include "startlets/win32/windows_api.hpp"

#include <shellapi.h>

#include <optional>
#include <string>
#include <vector>

#include "startlets/app/options.hpp"
#include "startlets/app/version.hpp"
#include "startlets/run/check_report.hpp"
#include "startlets/run/driver.hpp"
#include "startlets/text/format.hpp"
#include "startlets/win32/desktop_win32.hpp"
#include "startlets/win32/output_win32.hpp"
#include "startlets/win32/user32_bindings.hpp"
#include "startlets/win32/win32_text.hpp"

using namespace startlets;

namespace {

// The arguments after the program name, as UTF-8.
std::vector<std::string> commandLineArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(win32::narrow(words[i]));
  LocalFree(words);
  return arguments;
}

void writeTo(DWORD which, const std::string& text) { win32::StdHandleSink(which).write(text); }

// With --config FILE the program works in the file's folder, as if started
// there: relative paths in the file and "main.log" are taken from there.
// Returns the path to read (absolute), or the error a run would report.
Result<std::string> enterConfigFolder(const std::string& file) {
  const std::wstring wide = win32::widen(file);
  std::wstring full(MAX_PATH, L'\0');
  wchar_t* namePart = nullptr;
  for (;;) {
    const DWORD length =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), &namePart);
    if (length == 0) return win32::systemError("open", file, GetLastError());
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.assign(length, L'\0');
  }
  if (namePart == nullptr) return Error{concat("open ", file, ": names a folder, not a file")};
  const std::wstring folder = full.substr(0, static_cast<std::size_t>(namePart - full.data()));
  if (!SetCurrentDirectoryW(folder.c_str())) {
    return win32::systemError("open", win32::narrow(full), GetLastError());
  }
  return win32::narrow(full);
}

}  // namespace

int main() {
  auto options = parseOptions(commandLineArguments());
  if (!options) {
    writeTo(STD_ERROR_HANDLE,
            concat("startlets: ", options.error().message, "\n\n", usageText("startlets")));
    return kExitUsage;
  }
  if (options.value().command == Command::help) {
    writeTo(STD_OUTPUT_HANDLE, usageText("startlets"));
    return kExitCompleted;
  }
  if (options.value().command == Command::version) {
    writeTo(STD_OUTPUT_HANDLE, concat(kProgramName, " ", kVersion, "\n"));
    return kExitCompleted;
  }

  auto functions = win32::bindWindowFunctions("user32.dll");
  if (!functions) {
    win32::writeAll(GetStdHandle(STD_ERROR_HANDLE), functions.error().message + "\n");
    return kExitBindingFailed;
  }
  win32::setWindowFunctions(functions.value());

  win32::LocalClock clock;
  win32::StdHandleSink standardOutput(STD_OUTPUT_HANDLE);
  win32::StdHandleSink standardError(STD_ERROR_HANDLE);
  LogChannel general(clock, "", "", {&standardError});
  LogChannel error(clock, std::string(kErrorPrefix), "", {&standardError});
  win32::Win32Desktop desktop;
  RunnerServices services{desktop, clock, Logs{general, error}, {&standardOutput}};

  std::string configPath = configurationPath(desktop);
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
    return runCheck(services, configPath, standardOutput, std::nullopt);
  }

  auto logFile = win32::LogFileSink::create(L"main.log", "main.log");
  if (!logFile) {
    general.print(concat("Error creating log file: ", logFile.error().message));
    return kExitLogFileFailed;
  }
  general.setSinks({&standardOutput, logFile.value().get()});
  error.setSinks({logFile.value().get(), &standardError, &standardOutput});
  return runDriver(services, configPath);
}
