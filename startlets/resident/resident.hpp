// The resident instance's decisions: what each event of the day does. A
// change of the monitors or the work area, a resume from sleep or an unlock
// puts the windows back once the monitor set has stayed the same for the
// settle time (a dock brings its monitors one by one; a change during the
// wait starts it again, so two quick changes give one re-apply); nothing is
// placed while the system sleeps or the session is locked. The hot key and
// --apply put the windows back at once. Windows shown later are placed once.
// Every event and what it did is a line of the general log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "startlets/platform/resident_host.hpp"
#include "startlets/resident/layout_keeper.hpp"

namespace startlets {

// The answers of an --apply request.
enum ApplyAnswer : int {
  kApplyDone = 0,       // the windows were put back
  kApplyDeferred = 1,   // not now (asleep or locked): once the desktop is back
  kApplyNotPlaced = 4,  // an error line was written on the way
};

// How windows shown after the run are learnt of: the system's window events,
// or a look once a second where the system delivers none.
enum class NewWindows { byEvents, byLooking };

// How often the look for new windows runs where no window events come.
inline constexpr std::int64_t kNewWindowLookMs = 1000;

class Resident : public ResidentHandler {
 public:
  // `keeper` and `services` must outlive the resident. `hotKeyText` is the
  // registered hot key as the lines name it ("" when none).
  Resident(LayoutKeeper& keeper, RunnerServices& services, std::int64_t settleMs,
           std::string hotKeyText, NewWindows newWindows);

  ResidentReply handle(const ResidentEvent& event) override;
  std::optional<std::int64_t> nextWake() override;

  // Puts the windows back now, for `reason` ("from the icon's menu"), with
  // the summary line; asleep or locked, a line says that nothing is placed.
  void putBackNow(const std::string& reason);
  // Ends the instance for `reason`, with its last line.
  ResidentReply end(std::string reason);
  // From now on keeps the layout with `keeper` (a reloaded configuration's),
  // its settle time and hot key text.
  void useKeeper(LayoutKeeper& keeper, std::int64_t settleMs, std::string hotKeyText);

  // Why the instance ended, once it has: the reason of its last line,
  // "Resident instance ended: <reason>", written when the ending event is
  // handled.
  const std::string& endReason() const { return endReason_; }

 private:
  // A change that puts the windows back after the settle time: starts (or
  // starts again) the wait with the monitor set of now; the re-apply is
  // named after the latest change.
  void waitForSettle(std::string reason);
  // The settle time is up: puts the windows back when the monitor set is
  // still the one the wait started with, else waits again.
  void settleTimeUp();
  // Puts the windows back now, with the summary line; returns the answer of
  // an --apply request.
  ApplyAnswer putBack(const std::string& reason);
  // Why nothing may be placed now ("" when it may).
  std::string blockedBy() const;

  LayoutKeeper* keeper_;
  RunnerServices& services_;
  std::int64_t settleMs_;
  std::string hotKeyText_;
  const NewWindows newWindows_;
  // The pending re-apply: its reason, the monitor set the wait started with
  // (nullopt when the monitors could not be read) and when the wait ends
  // (nullopt while asleep or locked: the wake-up starts it).
  std::optional<std::string> pendingReason_;
  std::optional<std::vector<MonitorInfo>> expected_;
  std::optional<std::int64_t> settleAt_;
  bool suspended_ = false;
  bool locked_ = false;
  std::optional<std::int64_t> lookAt_;
  std::string endReason_;
};

// "2 monitors, primary 1920x1080"; "1 monitor, primary 1024x768"; the
// reason when the monitors cannot be read.
std::string monitorSetText(const Result<std::vector<MonitorInfo>>& monitors);

}  // namespace startlets
