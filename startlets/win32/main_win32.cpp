// Program entry on Windows: bind the windowing functions, set up the log
// channels and "main.log", then hand over to the driver.
#include <string>

#include "startlets/run/driver.hpp"
#include "startlets/text/format.hpp"
#include "startlets/win32/desktop_win32.hpp"
#include "startlets/win32/output_win32.hpp"
#include "startlets/win32/user32_bindings.hpp"

using namespace startlets;

int main() {
  auto functions = win32::bindWindowFunctions("user32.dll");
  if (!functions) {
    win32::writeAll(GetStdHandle(STD_ERROR_HANDLE), functions.error().message + "\n");
    return kExitBindingFailed;
  }

  win32::LocalClock clock;
  win32::StdHandleSink standardOutput(STD_OUTPUT_HANDLE);
  win32::StdHandleSink standardError(STD_ERROR_HANDLE);
  LogChannel general(clock, "", "", {&standardError});

  auto logFile = win32::LogFileSink::create(L"main.log", "main.log");
  if (!logFile) {
    general.print(concat("Error creating log file: ", logFile.error().message));
    return kExitLogFileFailed;
  }
  general.setSinks({&standardOutput, logFile.value().get()});
  LogChannel error(clock, std::string(kErrorPrefix), "",
                   {logFile.value().get(), &standardError, &standardOutput});

  win32::Win32Desktop desktop(functions.value());
  RunnerServices services{desktop, clock, Logs{general, error}, {&standardOutput}};
  return runDriver(services);
}
