// The modes that read or change the current user's logon programs:
// --register, --unregister, --import, and the registration line of --check.
#include <string>
#include <string_view>

#include "startlets/logon/logon_command.hpp"
#include "startlets/commands/logon_import.hpp"
#include "startlets/config/config_writer.hpp"
#include "startlets/program/modes_win32.hpp"
#include "startlets/run/driver.hpp"
#include "startlets/text/format.hpp"
#include "startlets/win32/logon_items_win32.hpp"
#include "startlets/win32/logon_registration.hpp"

namespace startlets::program {
namespace {

int registrationFailed(ModeContext& context, std::string_view what, const Error& error) {
  context.standardError.write(concat(kCommandName, ": ", what, ": ", error.message, "\n"));
  return kExitRegistrationFailed;
}

}  // namespace

// --register: after the same check as --check (its errors on standard
// error), makes the current user's logon run the windowless program on the
// configuration at `configPath` (absolute; main() entered its folder).
int registerAtLogon(ModeContext& context) {
  const char* const what = "cannot register at logon";
  auto program = win32::windowlessProgramBeside();
  if (!program) return registrationFailed(context, what, program.error());
  if (!prepareRun(*context.services, context.configPath, false)) return kExitDriverFailed;
  auto command = logonCommand(program.value(), context.configPath, context.options.stay);
  if (!command) return registrationFailed(context, what, command.error());
  auto previous = win32::readLogonRegistration();
  auto written = win32::writeLogonRegistration(command.value());
  if (!written) return registrationFailed(context, what, written.error());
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
  if (!off) return registrationFailed(context, what, off.error());
  if (off.value()) {
    auto on = win32::switchRegistrationOn();
    if (!on) return registrationFailed(context, what, on.error());
    text += "It was switched off in the Startup tab; switched it on again.\n";
  }
  text += concat("The value ", win32::kRunValueShown,
                 " runs it at every logon of this user; 'startlets --unregister' removes it.\n");
  context.standardOutput.write(text);
  return kExitCompleted;
}

// --unregister: removes the value, saying what it ran, or that there was none.
int unregisterAtLogon(ModeContext& context) {
  const char* const what = "cannot remove the logon registration";
  auto previous = win32::readLogonRegistration();
  if (!previous) return registrationFailed(context, what, previous.error());
  auto removed = win32::removeLogonRegistration();
  if (!removed) return registrationFailed(context, what, removed.error());
  if (removed.value() && previous.value()) {
    context.standardOutput.write(
        concat("Removed the logon registration: ", *previous.value(), "\n"));
  } else {
    context.standardOutput.write("There was no logon registration to remove.\n");
  }
  return kExitCompleted;
}

// --import: prints (or writes) a configuration holding the current user's
// logon programs; every item or place that cannot be read is a line on
// standard error, and the exit status is then 4 (1 or 5 when the --output
// file was not written). Changes nothing else.
int printLogonItems(ModeContext& context) {
  const ImportResult imported = importLogonItems(*context.desktop, win32::readLogonItems());
  const auto failed = deliverConfiguration(context, writeConfiguration(imported.entries));
  std::string problems;
  for (const std::string& line : imported.problems)
    problems += concat(kCommandName, ": ", line, "\n");
  if (!problems.empty()) context.standardError.write(problems);
  if (failed) return *failed;
  return imported.problems.empty() ? kExitCompleted : kExitRunnerErrors;
}

std::string registrationLineForCheck() {
  auto registered = win32::readLogonRegistration();
  if (!registered)
    return concat("Logon registration: cannot be read: ", registered.error().message);
  return registrationLine(registered.value(), win32::registrationSwitchedOff());
}

}  // namespace startlets::program
