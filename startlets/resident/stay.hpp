// Staying resident after a run, and the one re-apply of --apply when no
// instance is resident: the two ways a configuration's layout is put back
// outside a run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "startlets/platform/resident_host.hpp"
#include "startlets/resident/resident_day.hpp"
#include "startlets/run/driver.hpp"
#include "startlets/run/startlet.hpp"

namespace startlets {

// After the run's last line: keeps the layout of the run's entries through
// `host`'s events until the instance is asked to end, with the icon, the
// notices, the reloads and the runs of the instance that stays for the day
// (resident_day.hpp); its last line is "Resident instance ended: <reason>".
// Takes `prepared` (moved) and the runners. Returns the exit status: the
// run's, or 4 when a resident event wrote an error line (or main.log lost
// one).
int stayResident(PreparedRun& prepared, std::vector<std::unique_ptr<Startlet>>& runners,
                 const RunReport& run, RunnerServices& services, ResidentHost& host,
                 ResidentFiles files);

// --apply without a resident instance: reads and checks the configuration as
// a run does (without its progress lines), starts nothing, and puts the
// windows of the running programs back once. Returns 0, 3 (the
// configuration) or 4 (an error line was written).
int applyOnce(RunnerServices& services, const std::string& configPath);

}  // namespace startlets
