/*
 * Decides for an event whether windows are put back now, later or not at all, and keeps the timers
 * for the later case. A change stores a reason, the monitor set of that moment and an end time;
 * nextWake reports the earlier of that time and the next look for new windows, and the wake event
 * acts on what is due. The hot key and --apply go to putBack without a wait, which also cancels a
 * waiting re-apply. Sleep and lock are separate flags, and both must be clear before this class
 * places a window.
 */
#include "startlets/resident/resident.hpp"

#include <algorithm>
#include <utility>

#include "startlets/log/colors.hpp"
#include "startlets/text/format.hpp"

namespace startlets {
namespace {

// Drops the error text so that two readings compare with a plain !=. Two failed readings are
// equal, so monitors that stay unreadable through the whole wait do not start it again; a failed
// reading after one that worked does count as a change.
std::optional<std::vector<MonitorInfo>> monitorsOrNothing(Desktop& desktop) {
  auto monitors = desktop.monitors();
  if (!monitors) return std::nullopt;
  return std::move(monitors.value());
}

}  // namespace

std::string monitorSetText(const Result<std::vector<MonitorInfo>>& monitors) {
  if (!monitors) return concat("the monitors cannot be read: ", monitors.error().message);
  const std::vector<MonitorInfo>& list = monitors.value();
  // The size below is the difference of the edges: Left 0 and Right 1920 give 1920. Without a
  // primary monitor in the list only the count is written, as in "0 monitors".
  const auto primary = std::find_if(list.begin(), list.end(),
                                    [](const MonitorInfo& monitor) { return monitor.primary; });
  std::string text = concat(list.size(), list.size() == 1 ? " monitor" : " monitors");
  if (primary != list.end()) {
    text += concat(", primary ", primary->area.Right - primary->area.Left, "x",
                   primary->area.Bottom - primary->area.Top);
  }
  return text;
}

Resident::Resident(LayoutKeeper& keeper, RunnerServices& services, std::int64_t settleMs,
                   std::string hotKeyText, NewWindows newWindows)
    : keeper_(&keeper),
      services_(services),
      settleMs_(settleMs),
      hotKeyText_(std::move(hotKeyText)),
      newWindows_(newWindows) {
  if (newWindows_ == NewWindows::byLooking) {
    lookAt_ = services_.desktop.steadyMilliseconds() + kNewWindowLookMs;
  }
}

std::optional<std::int64_t> Resident::nextWake() {
  if (settleAt_ && lookAt_) return std::min(*settleAt_, *lookAt_);
  return settleAt_ ? settleAt_ : lookAt_;
}

std::string Resident::blockedBy() const {
  if (suspended_) return "the system resumes";
  if (locked_) return "the session is unlocked";
  return "";
}

void Resident::waitForSettle(std::string reason) {
  pendingReason_ = std::move(reason);
  expected_ = monitorsOrNothing(services_.desktop);
  // While blocked, only the reason and the monitor set are kept; the resume or unlock that clears
  // the last flag calls this again and sets the time. With settleMs_ at 2000, a change at 10000
  // ends the wait at 12000, and a second one at 11500 moves that to 13500.
  settleAt_.reset();
  if (blockedBy().empty()) settleAt_ = services_.desktop.steadyMilliseconds() + settleMs_;
}

ResidentReply Resident::handle(const ResidentEvent& event) {
  LogChannel& general = services_.logs.general;
  Desktop& desktop = services_.desktop;
  const std::string settleWait =
      concat("once it stays so for ", delaySecondsText(settleMs_), " seconds");
  switch (event.kind) {
    case ResidentEventKind::wake: {
      const std::int64_t now = desktop.steadyMilliseconds();
      if (settleAt_ && now >= *settleAt_) settleTimeUp();
      if (lookAt_ && now >= *lookAt_) {
        if (blockedBy().empty()) keeper_->lookForNewWindows();
        // Set again even when the look was skipped, else the passed time would stay due and
        // nextWake would keep returning it. The clock is read afresh so that the pause counts from
        // the end of a slow look.
        lookAt_ = desktop.steadyMilliseconds() + kNewWindowLookMs;
      }
      return {};
    }
    case ResidentEventKind::displayChanged:
    case ResidentEventKind::workAreaChanged: {
      const bool display = event.kind == ResidentEventKind::displayChanged;
      waitForSettle(display ? "after a display change" : "after a change of the work area");
      const std::string blocked = blockedBy();
      general.print(concat(
          display ? "Display changed: " : "Work area changed: ", monitorSetText(desktop.monitors()),
          "; putting windows back ", blocked.empty() ? settleWait : concat("once ", blocked)));
      return {};
    }
    case ResidentEventKind::suspending:
      suspended_ = true;
      settleAt_.reset();
      general.print("The system goes to sleep: nothing is placed until it resumes");
      return {};
    case ResidentEventKind::resumed:
      // The flag is cleared first, because waitForSettle sets a time only when nothing blocks. If
      // the session is still locked here, the unlock sets it.
      suspended_ = false;
      waitForSettle("after resume from sleep");
      general.print(concat("The system resumed: putting windows back once the display stays the ",
                           "same for ", delaySecondsText(settleMs_), " seconds"));
      return {};
    case ResidentEventKind::sessionLocked:
      locked_ = true;
      settleAt_.reset();
      general.print("The session was locked: nothing is placed until it is unlocked");
      return {};
    case ResidentEventKind::sessionUnlocked:
      locked_ = false;
      waitForSettle("after the session was unlocked");
      general.print(concat("The session was unlocked: putting windows back once the display ",
                           "stays the same for ", delaySecondsText(settleMs_), " seconds"));
      return {};
    case ResidentEventKind::hotKey:
      general.print(concat("Hot key ", hotKeyText_, " pressed"));
      putBackNow("after the hot key");
      return {};
    case ResidentEventKind::applyRequested: {
      general.print(concat("startlets --apply",
                           event.requester ? concat(" (process ", event.requester, ")") : "",
                           " asked to put the windows back"));
      // Unlike the hot key, a blocked request is kept: it becomes the pending re-apply, and the
      // requester is told that it was deferred.
      if (const std::string blocked = blockedBy(); !blocked.empty()) {
        waitForSettle("at the request of --apply");
        general.print(concat("Nothing is placed until ", blocked));
        return {true, kApplyDeferred};
      }
      return {true, putBack("at the request of --apply")};
    }
    case ResidentEventKind::windowShown:
      if (blockedBy().empty()) keeper_->windowShown(event.window);
      return {};
    case ResidentEventKind::stopRequested:
      return end("asked by startlets --stop");
    case ResidentEventKind::takeOverRequested:
      return end(concat("another startlets --stay",
                        event.requester ? concat(" (process ", event.requester, ")") : "",
                        " took over"));
    case ResidentEventKind::sessionEnding:
      return end("the session ends");
    case ResidentEventKind::ctrlC:
      return end("Ctrl+C");
    case ResidentEventKind::consoleClosed:
      return end("the console was closed");
    case ResidentEventKind::menuCommand:
    case ResidentEventKind::noticeClicked:
    case ResidentEventKind::taskbarCreated:
    case ResidentEventKind::configurationChanged:
      // An instance that stays for the day handles these before they get here.
      return {};
  }
  return {};
}

void Resident::putBackNow(const std::string& reason) {
  if (const std::string blocked = blockedBy(); !blocked.empty()) {
    services_.logs.general.print(concat("Nothing is placed until ", blocked));
    return;
  }
  putBack(reason);
}

// A wait already running keeps its end time; the new settle time counts from the next wait. The
// old keeper may be destroyed once this returns.
void Resident::useKeeper(LayoutKeeper& keeper, std::int64_t settleMs, std::string hotKeyText) {
  keeper_ = &keeper;
  settleMs_ = settleMs;
  hotKeyText_ = std::move(hotKeyText);
}

void Resident::settleTimeUp() {
  settleAt_.reset();
  if (!pendingReason_ || !blockedBy().empty()) return;
  std::optional<std::vector<MonitorInfo>> now = monitorsOrNothing(services_.desktop);
  // The new set becomes the one to compare with, so windows are put back only when the sets at
  // both ends of a full settle time are equal.
  if (now != expected_) {
    expected_ = std::move(now);
    settleAt_ = services_.desktop.steadyMilliseconds() + settleMs_;
    services_.logs.general.print(concat("The display changed again (",
                                        monitorSetText(services_.desktop.monitors()), "): waiting ",
                                        delaySecondsText(settleMs_), " seconds more"));
    return;
  }
  // Moved to a local first: putBack takes a reference and resets pendingReason_ itself, so handing
  // it *pendingReason_ would leave the summary line reading a destroyed string.
  const std::string reason = std::move(*pendingReason_);
  pendingReason_.reset();
  putBack(reason);
}

ApplyAnswer Resident::putBack(const std::string& reason) {
  // A re-apply asked for now covers one that was waiting.
  pendingReason_.reset();
  settleAt_.reset();
  // The answer rests on error lines, not on the count of windows: 3 lines before and 4 after give
  // kApplyNotPlaced, and no new line gives kApplyDone even with nothing to move.
  const std::uint64_t errorsBefore = services_.logs.error.lineCount();
  const auto done = keeper_->putWindowsBack();
  if (done) {
    services_.logs.general.print(
        concat("Put back ", done->windows, done->windows == 1 ? " window" : " windows", " of ",
               done->entries, done->entries == 1 ? " entry " : " entries ", reason, " (",
               done->notRunning, done->notRunning == 1 ? " entry" : " entries", " not running)"));
  }
  return services_.logs.error.lineCount() == errorsBefore ? kApplyDone : kApplyNotPlaced;
}

ResidentReply Resident::end(std::string reason) {
  // Written here, while the event is handled: at the end of the session the
  // system may end the process as soon as the event's answer is given.
  endReason_ = std::move(reason);
  services_.logs.general.print(concat("Resident instance ended: ", endReason_));
  return {false, 0};
}

}  // namespace startlets
