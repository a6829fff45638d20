// The program's modes: one row for each command of the command line, saying
// what the mode needs before it runs and which function runs it. main()
// provides the needs in one order (the windowing functions, then the log
// channels and the configuration's folder, then "main.log") and calls the
// mode.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "startlets/app/options.hpp"
#include "startlets/log/log_channel.hpp"
#include "startlets/run/startlet.hpp"
#include "startlets/win32/desktop_win32.hpp"
#include "startlets/win32/output_win32.hpp"
#include "startlets/win32/resident_win32.hpp"

namespace startlets::program {

// The name the user typed the program by, for messages and --help.
#ifdef STARTLETS_WINDOWLESS
inline constexpr bool kWindowless = true;
inline constexpr const char* kCommandName = "startletsw";
#else
inline constexpr bool kWindowless = false;
inline constexpr const char* kCommandName = "startlets";
#endif

// What a mode needs; each need implies the ones before it.
enum class Needs {
  nothing,          // --help, --version, --unregister
  windowFunctions,  // the bound windowing functions and the desktop: the listings, --import
  configuration,    // also the log channels on the console, and the configuration's path
                    // with its folder entered: --check, --register
  logFile,          // also "main.log", created or emptied, behind both channels: a run
};

// Everything main() set up for the mode; what a mode does not need is null.
struct ModeContext {
  Options& options;
  win32::StdHandleSink& standardOutput;
  win32::StdHandleSink& standardError;
  win32::Win32Desktop* desktop = nullptr;
  RunnerServices* services = nullptr;
  // With Needs::configuration: the file to read, absolute when --config gave it.
  std::string configPath;
  // A run with --stay: the file's instance lock, taken before main.log is
  // created (an instance that held it has ended by then).
  std::unique_ptr<win32::ResidentLock> residentLock = nullptr;
};

struct Mode {
  Command command;
  Needs needs;
  // --register reads the configuration by its absolute path, in its folder,
  // even without --config: the logon run must find the same file.
  bool configByAbsolutePath;
  int (*run)(ModeContext& context);
};

// The mode of `command`; every command has one.
const Mode& modeOf(Command command);

// The modes of the logon registration and --import (logon_modes_win32.cpp).
int registerAtLogon(ModeContext& context);
int unregisterAtLogon(ModeContext& context);
int printLogonItems(ModeContext& context);
// The line of --check about the registration; reading it does not decide
// the check's outcome.
std::string registrationLineForCheck();

// The modes of the resident instance (resident_modes_win32.cpp): a run
// that stays, --stop and --apply.
int runAndStay(ModeContext& context);
// Whether the run shows the icon and the notices: --icon or --no-icon, else
// the windowless program does and the console program does not.
bool showsIcon(const ModeContext& context);
// The most a notice of a run without --stay keeps the program waiting.
inline constexpr std::int64_t kNoticeShownMs = 30000;
// A run without --stay that shows its notice afterwards, when one is due.
int runWithNotice(ModeContext& context);
int stopResident(ModeContext& context);
int applyLayout(ModeContext& context);
// Before main.log of a run with --stay is created: takes the file's
// instance lock, asking a resident instance of the file to end first. The
// exit status when that fails (an error line says why), else nullopt.
std::optional<int> claimResidence(ModeContext& context);
// The line of --check about the resident instance of the file.
std::string residentLineForCheck(const std::string& configPath);

}  // namespace startlets::program
