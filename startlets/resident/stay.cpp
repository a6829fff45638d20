#include "startlets/resident/stay.hpp"

#include "startlets/log/colors.hpp"
#include "startlets/resident/layout_keeper.hpp"
#include "startlets/resident/resident.hpp"
#include "startlets/text/format.hpp"

namespace startlets {

int stayResident(const PreparedRun& prepared, std::vector<std::unique_ptr<Startlet>>& runners,
                 int runStatus, RunnerServices& services, ResidentHost& host,
                 const std::string& configPath) {
  LogChannel& general = services.logs.general;
  LayoutKeeper keeper(prepared, services, runners);
  runners.clear();
  std::string hotKeyText;
  if (prepared.hotKey) {
    if (Status registered =
            host.registerHotKey(prepared.hotKey->modifiers, prepared.hotKey->virtualKey);
        registered) {
      hotKeyText = prepared.hotKey->text;
      general.print(concat("Hot key ", hotKeyText, " registered"));
    } else {
      general.print(concat(kYellow, "Hot key ", prepared.hotKey->text,
                           " not registered: ", registered.error().message, kReset));
    }
  }
  const NewWindows newWindows =
      host.windowEventsDelivered() ? NewWindows::byEvents : NewWindows::byLooking;
  general.print(
      concat("Staying resident for ", configPath, ": windows shown later are found by ",
             newWindows == NewWindows::byEvents ? "window events" : "a look once a second"));
  Resident resident(keeper, services, prepared.settleMs, hotKeyText, newWindows);
  host.run(resident);
  const bool lostLines = services.logFile && services.logFile->failedWrites() > 0;
  return runStatus == kExitCompleted && services.logs.error.lineCount() == 0 && !lostLines
             ? kExitCompleted
             : kExitRunnerErrors;
}

int applyOnce(RunnerServices& services, const std::string& configPath) {
  std::optional<PreparedRun> prepared = prepareRun(services, configPath, false);
  if (!prepared) return kExitDriverFailed;
  LayoutKeeper keeper(*prepared, services, {});
  // Nothing waits here: the one re-apply is the whole of it.
  Resident resident(keeper, services, prepared->settleMs, "", NewWindows::byEvents);
  const ResidentReply reply =
      resident.handle(ResidentEvent{ResidentEventKind::applyRequested, 0, 0});
  return reply.answer == kApplyDone ? kExitCompleted : kExitRunnerErrors;
}

}  // namespace startlets
