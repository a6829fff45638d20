/*
 * Puts a layout back in two ways, one that stays and handles events until told to end and one that
 * feeds a single apply request to a short-lived Resident, and turns the outcome into an exit
 * status.
 */
#include "startlets/resident/stay.hpp"

#include "startlets/resident/layout_keeper.hpp"
#include "startlets/resident/resident.hpp"
#include "startlets/resident/resident_day.hpp"
#include "startlets/text/format.hpp"

namespace startlets {

int stayResident(PreparedRun& prepared, std::vector<std::unique_ptr<Startlet>>& runners,
                 const RunReport& run, RunnerServices& services, ResidentHost& host,
                 ResidentFiles files) {
  {
    // Moved, the plans stay where the runners see them.
    ResidentDay day(std::make_unique<PreparedRun>(std::move(prepared)), runners, run, services,
                    host, std::move(files));
    // The day's keeper has been built from the runners by now, so they are let go before the
    // events start.
    runners.clear();
    host.run(day);
  }
  // Read after the day is destroyed, so error lines from its whole life count.
  const bool lostLines = services.logFile && services.logFile->failedWrites() > 0;
  return run.status == kExitCompleted && services.logs.error.lineCount() == 0 && !lostLines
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
