#include "startlets/program/modes_win32.hpp"

#include <cstddef>
#include <iterator>

#include "startlets/app/version.hpp"
#include "startlets/commands/check_report.hpp"
#include "startlets/commands/desktop_listing.hpp"
#include "startlets/run/driver.hpp"
#include "startlets/text/format.hpp"

namespace startlets::program {
namespace {

int printUsage(ModeContext& context) {
  context.standardOutput.write(usageText(kCommandName));
  return kExitCompleted;
}

int printVersion(ModeContext& context) {
  context.standardOutput.write(concat(kProgramName, " ", kVersion, "\n"));
  return kExitCompleted;
}

// --windows [PATTERN]: only reads the desktop; no configuration, no main.log.
int listWindows(ModeContext& context) {
  auto listing = windowsListing(*context.desktop, context.options.windowsPattern);
  if (!listing) {
    context.standardError.write(listing.error().message + "\n");
    return kExitDriverFailed;
  }
  context.standardOutput.write(listing.value());
  return kExitCompleted;
}

// --capture: prints a configuration of the desktop as it is, its notes on
// standard error.
int captureDesktop(ModeContext& context) {
  auto capture = captureConfiguration(*context.desktop);
  if (!capture) {
    context.standardError.write(capture.error().message + "\n");
    return kExitDriverFailed;
  }
  context.standardOutput.write(capture.value().configuration);
  if (!capture.value().notes.empty()) context.standardError.write(capture.value().notes);
  return kExitCompleted;
}

// --check touches no file: errors go to standard error, the report to
// standard output.
int checkConfiguration(ModeContext& context) {
  return runCheck(
      *context.services, context.configPath, context.standardOutput,
      concat(registrationLineForCheck(), "\n", residentLineForCheck(context.configPath)));
}

// A run: starts and tames the configured programs.
int runConfiguration(ModeContext& context) {
  if (context.options.stay) return runAndStay(context);
  if (showsIcon(context)) return runWithNotice(context);
  return runDriver(*context.services, context.configPath);
}

constexpr Mode kModes[] = {
    {Command::run, Needs::logFile, false, runConfiguration},
    {Command::check, Needs::configuration, false, checkConfiguration},
    {Command::registerAtLogon, Needs::configuration, true, registerAtLogon},
    {Command::unregisterAtLogon, Needs::nothing, false, unregisterAtLogon},
    {Command::importLogonItems, Needs::windowFunctions, false, printLogonItems},
    {Command::version, Needs::nothing, false, printVersion},
    {Command::help, Needs::nothing, false, printUsage},
    {Command::windows, Needs::windowFunctions, false, listWindows},
    {Command::capture, Needs::windowFunctions, false, captureDesktop},
    {Command::stop, Needs::configuration, false, stopResident},
    {Command::apply, Needs::configuration, false, applyLayout},
};

// The rows are in the order of Command, one for each: a command added
// without its row, or a row out of place, does not compile.
constexpr bool rowsInCommandOrder() {
  for (std::size_t i = 0; i < std::size(kModes); ++i) {
    if (static_cast<std::size_t>(kModes[i].command) != i) return false;
  }
  return true;
}
static_assert(rowsInCommandOrder());
static_assert(std::size(kModes) == static_cast<std::size_t>(Command::apply) + 1,
              "a command without its mode: add its row to kModes");

}  // namespace

const Mode& modeOf(Command command) { return kModes[static_cast<std::size_t>(command)]; }

}  // namespace startlets::program
