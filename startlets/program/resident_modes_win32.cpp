// The modes of the resident instance: a run that stays resident afterwards,
// --stop and --apply, and what --check says of the instance. The decisions
// are the resident module's; this file finds the instance and hands over.
#include <memory>
#include <optional>
#include <string>

#include "startlets/program/modes_win32.hpp"
#include "startlets/resident/resident.hpp"
#include "startlets/resident/stay.hpp"
#include "startlets/text/format.hpp"
#include "startlets/win32/resident_win32.hpp"
#include "startlets/win32/win32_text.hpp"

namespace startlets::program {
namespace {

// The configuration's full path, by which its instance is known (and any
// file's, taken from the current folder); the path as given when the system
// cannot make it absolute.
std::string fullConfigPath(const std::string& configPath) {
  // Claiming, stopping, applying and checking all look the instance up by this form of the path,
  // so they must keep sharing it: with a relative path in one and a full path in another, the same
  // file could seem to have no instance.
  auto full = win32::fullPath("open", win32::widen(configPath));
  return full ? win32::narrow(full.value()) : configPath;
}

}  // namespace

std::optional<int> claimResidence(ModeContext& context) {
  auto lock = win32::ResidentLock::take(fullConfigPath(context.configPath));
  if (!lock) {
    context.services->logs.error.print(concat("Error staying resident: ", lock.error().message));
    return kExitDriverFailed;
  }
  // The lock moves into the context because it must outlive this call: runAndStay() dereferences
  // it without a test, so it may run only after a claim that returned nullopt.
  context.residentLock = std::move(lock.value());
  return std::nullopt;
}

int runAndStay(ModeContext& context) {
  RunnerServices& services = *context.services;
  win32::ResidentLock& lock = *context.residentLock;
  // The claim happens before main.log is created, so the takeover is kept in the lock and told
  // here, where the general log can record it.
  if (lock.tookOverFrom) {
    services.logs.general.print(concat("Took over from the resident instance (process ",
                                       *lock.tookOverFrom, ") of this file"));
  }
  return runDriver(
      services, context.configPath,
      [&](PreparedRun& prepared, std::vector<std::unique_ptr<Startlet>>& runners,
          const RunReport& run) {
        // The host is made only once the run has handed over its runners. A failure here therefore
        // ends with the runner-errors status, while a failed claim, which comes before anything
        // has run, ends with the driver-failed one. The cast gives the lambda's returns one type,
        // which its deduced return type needs.
        auto host = win32::Win32ResidentHost::create(lock, services.desktop, program::kWindowless);
        if (!host) {
          services.logs.error.print(concat("Error staying resident: ", host.error().message));
          return static_cast<int>(kExitRunnerErrors);
        }
        // main.log is made absolute while the configuration's folder is still the current one, so
        // the path holds even if the current folder changes later.
        return stayResident(prepared, runners, run, services, *host.value(),
                            ResidentFiles{lock.fullPath(), fullConfigPath("main.log")});
      });
}

int stopResident(ModeContext& context) {
  const std::string path = fullConfigPath(context.configPath);
  const auto instance = win32::findResidentInstance(path);
  // Finding no instance counts as success, since the state that --stop asks for already holds;
  // only an instance that could not be ended gives an error status.
  if (!instance) {
    context.standardOutput.write(concat("No resident instance of ", path, "\n"));
    return kExitCompleted;
  }
  if (Status ended = win32::askResidentToEnd(*instance, false); !ended) {
    context.services->logs.error.print(
        concat("Error ending the resident instance: ", ended.error().message));
    return kExitRunnerErrors;
  }
  context.standardOutput.write(
      concat("Ended the resident instance (process ", instance->processId, ") of ", path, "\n"));
  return kExitCompleted;
}

int applyLayout(ModeContext& context) {
  RunnerServices& services = *context.services;
  const std::string path = fullConfigPath(context.configPath);
  const auto instance = win32::findResidentInstance(path);
  if (!instance) {
    // Done here: its lines are the command's output.
    services.logs.general.setSinks({&context.standardOutput});
    return applyOnce(services, context.configPath);
  }
  auto answer = win32::askResidentToApply(*instance);
  if (!answer) {
    services.logs.error.print(
        concat("Error asking the resident instance: ", answer.error().message));
    return kExitRunnerErrors;
  }
  const std::string who = concat("The resident instance (process ", instance->processId, ")");
  // A deferred answer is a success too: the instance has taken the request and acts on it later.
  // Any value other than the two named ones falls to the default and is reported as a failure.
  switch (answer.value()) {
    case kApplyDone:
      context.standardOutput.write(concat(who, " put the windows back\n"));
      return kExitCompleted;
    case kApplyDeferred:
      context.standardOutput.write(
          concat(who,
                 " puts the windows back once the system resumes or the session is "
                 "unlocked\n"));
      return kExitCompleted;
    default:
      context.standardOutput.write(
          concat(who, " could not place every window; its main.log says why\n"));
      return kExitRunnerErrors;
  }
}

std::string residentLineForCheck(const std::string& configPath) {
  const auto instance = win32::findResidentInstance(fullConfigPath(configPath));
  if (!instance) return "Resident: no instance for this file";
  return concat("Resident: process ", instance->processId, " keeps the layout of this file");
}

}  // namespace startlets::program
