/*
 * Answers the icon, menu and file-change events of a resident instance itself and passes the
 * others on to the Resident it wraps. A wake serves three timers in turn: the delayed reload, the
 * icon and the Resident; nextWake reports the earliest of them. The keeper is built on the
 * configuration in use and the Resident points at the keeper, so a reload and a run from the menu
 * both replace them through use, where the order of the steps matters. An event that does not end
 * the instance also refreshes the tooltip.
 */
#include "startlets/resident/resident_day.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "startlets/log/colors.hpp"
#include "startlets/resident/entry_changes.hpp"
#include "startlets/text/format.hpp"

namespace startlets {
namespace {

// The menu's items as the user reads them.
const char* itemText(TrayCommand command) {
  switch (command) {
    case TrayCommand::putBack:
      return "Put windows back now";
    case TrayCommand::openLog:
      return "Open the log";
    case TrayCommand::editConfiguration:
      return "Edit the configuration";
    case TrayCommand::runAgain:
      return "Run the configuration again";
    case TrayCommand::exit:
      return "Exit";
  }
  return "";
}

// An empty time means no wake is wanted. std::min on the optionals themselves would not do: an
// empty one compares less than any value and would hide the other's time.
std::optional<std::int64_t> earliest(std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
  if (a && b) return std::min(*a, *b);
  return a ? a : b;
}

}  // namespace

ResidentDay::ResidentDay(std::unique_ptr<PreparedRun> prepared,
                         const std::vector<std::unique_ptr<Startlet>>& runners,
                         const RunReport& firstRun, RunnerServices& services, ResidentHost& host,
                         ResidentFiles files)
    : services_(services),
      host_(host),
      files_(std::move(files)),
      prepared_(std::move(prepared)),
      icon_(host.notificationArea(), services.logs.general),
      lastRun_(services.clock.now()) {
  LogChannel& general = services_.logs.general;
  keeper_ = std::make_unique<LayoutKeeper>(*prepared_, services_, runners);
  useHotKey();
  // Watched before the line that says the instance stays, so that a save
  // made as soon as that line shows is noticed.
  if (Status watched = host_.watchFile(files_.configPath); !watched) {
    general.print(concat(kYellow, "Changes to ", files_.configPath,
                         " are not reloaded: ", watched.error().message, kReset));
  }
  const NewWindows newWindows =
      host_.windowEventsDelivered() ? NewWindows::byEvents : NewWindows::byLooking;
  general.print(
      concat("Staying resident for ", files_.configPath, ": windows shown later are found by ",
             newWindows == NewWindows::byEvents ? "window events" : "a look once a second"));
  resident_ = std::make_unique<Resident>(*keeper_, services_, prepared_->settleMs,
                                         hotKeyRegistered_ ? hotKeyText_ : "", newWindows);
  icon_.show(toolTip(), services_.desktop.steadyMilliseconds());
  noticeOf(firstRun);
}

void ResidentDay::useHotKey() {
  LogChannel& general = services_.logs.general;
  const std::string wanted = prepared_->hotKey ? prepared_->hotKey->text : "";
  // Nothing to do when the same key is registered already or none is wanted and none was before. A
  // key whose registration failed earlier does not return here: it is tried again at the next
  // reload or run, even if its text is unchanged.
  if (wanted == hotKeyText_ && (hotKeyRegistered_ || wanted.empty())) return;
  if (hotKeyRegistered_) {
    host_.unregisterHotKey();
    hotKeyRegistered_ = false;
    if (wanted.empty()) general.print(concat("Hot key ", hotKeyText_, " given back"));
  }
  hotKeyText_ = wanted;
  if (!prepared_->hotKey) return;
  if (Status registered =
          host_.registerHotKey(prepared_->hotKey->modifiers, prepared_->hotKey->virtualKey);
      registered) {
    hotKeyRegistered_ = true;
    general.print(concat("Hot key ", hotKeyText_, " registered"));
  } else {
    general.print(concat(kYellow, "Hot key ", hotKeyText_,
                         " not registered: ", registered.error().message, kReset));
  }
}

void ResidentDay::use(std::unique_ptr<PreparedRun> prepared,
                      const std::vector<std::unique_ptr<Startlet>>& runners) {
  auto keeper = std::make_unique<LayoutKeeper>(*prepared, services_, runners);
  // After the swap the parameter holds the old configuration at least until this function returns,
  // so it outlives the old keeper, which was built on it and goes at the last assignment.
  prepared_.swap(prepared);
  useHotKey();
  resident_->useKeeper(*keeper, prepared_->settleMs, hotKeyRegistered_ ? hotKeyText_ : "");
  // The old keeper goes only now: the resident no longer uses it.
  keeper_ = std::move(keeper);
}

ResidentReply ResidentDay::handle(const ResidentEvent& event) {
  LogChannel& general = services_.logs.general;
  const std::int64_t now = services_.desktop.steadyMilliseconds();
  ResidentReply reply;
  switch (event.kind) {
    case ResidentEventKind::menuCommand:
      general.print(concat("Icon menu: ", itemText(event.command)));
      switch (event.command) {
        case TrayCommand::putBack:
          resident_->putBackNow("from the icon's menu");
          break;
        case TrayCommand::openLog:
          open(files_.logPath);
          break;
        case TrayCommand::editConfiguration:
          open(files_.configPath);
          break;
        case TrayCommand::runAgain:
          runAgain();
          break;
        case TrayCommand::exit:
          return resident_->end("Exit chosen in the icon's menu");
      }
      break;
    case ResidentEventKind::noticeClicked:
      general.print("Notice clicked");
      open(files_.logPath);
      break;
    case ResidentEventKind::taskbarCreated:
      general.print("The taskbar was created again: adding the icon anew");
      icon_.taskbarCreated(now);
      break;
    // A further change overwrites the time: with changes at 1000 and 1300 the file is read at
    // 1800, not at 1500.
    case ResidentEventKind::configurationChanged:
      // Read once the writes have stopped for a while.
      reloadAt_ = now + kReloadQuietMs;
      break;
    case ResidentEventKind::wake:
      // The reload runs first, so a re-apply due at the same wake already uses the new keeper.
      if (reloadAt_ && now >= *reloadAt_) reload();
      icon_.wake(now);
      reply = resident_->handle(event);
      break;
    default:
      reply = resident_->handle(event);
      break;
  }
  if (reply.keepRunning) icon_.update(toolTip());
  return reply;
}

std::optional<std::int64_t> ResidentDay::nextWake() {
  return earliest(earliest(resident_->nextWake(), reloadAt_), icon_.nextWake());
}

void ResidentDay::reload() {
  reloadAt_.reset();
  LogChannel& general = services_.logs.general;
  // Counting starts afresh, so the error quoted in the notice below comes from this reading and
  // not from an earlier one.
  if (services_.errorTally) services_.errorTally->restart();
  std::optional<PreparedRun> fresh = prepareRun(services_, files_.configPath, false);
  if (!fresh) {
    general.print("Configuration not reloaded: the configuration in use stays");
    icon_.notify(Notice{"startlets: the configuration was not reloaded",
                        services_.errorTally
                            ? shortenedText(services_.errorTally->count().first, kNoticeTextBytes)
                            : ""});
    return;
  }
  // Compared before use, which replaces the plans in prepared_, and before *fresh is moved from.
  const EntryChanges changes = compareEntries(prepared_->plans, fresh->plans);
  general.print(reloadedText(changes));
  use(std::make_unique<PreparedRun>(std::move(*fresh)), {});
  std::set<std::string> toPlace(changes.added.begin(), changes.added.end());
  toPlace.insert(changes.changed.begin(), changes.changed.end());
  // When no entry was added or changed, as after a mere removal, no window is touched. Otherwise
  // the keeper is given just the added and changed names, so the other entries are not part of
  // this call.
  if (toPlace.empty()) return;
  if (const auto done = keeper_->putWindowsBack(&toPlace); done && done->entries > 0) {
    general.print(concat("Placed ", done->windows, done->windows == 1 ? " window" : " windows",
                         " of the entries added or changed (", done->notRunning,
                         done->notRunning == 1 ? " entry" : " entries", " not running)"));
  }
}

void ResidentDay::runAgain() {
  // The tooltip counts from here: 3 error lines before the run and 5 now show as 2. Until the
  // first run from the menu this is 0, so the lines written before the instance began to stay
  // count too.
  errorsBeforeRun_ = services_.logs.error.lineCount();
  if (services_.errorTally) services_.errorTally->restart();
  RunReport run;
  // The callback puts the configuration in use while the run is under way and returns the report's
  // status as it is. If the run ends before calling it, prepared_ and the keeper are untouched.
  runDriver(
      services_, files_.configPath,
      [this](PreparedRun& prepared, std::vector<std::unique_ptr<Startlet>>& runners,
             const RunReport& report) {
        // Moved, the plans stay where the runners see them.
        use(std::make_unique<PreparedRun>(std::move(prepared)), runners);
        return report.status;
      },
      &run);
  lastRun_ = services_.clock.now();
  if (!run.reachedRunners) {
    services_.logs.general.print("The configuration in use stays");
  }
  noticeOf(run);
}

void ResidentDay::noticeOf(const RunReport& run) {
  const ErrorTally::Count errors =
      services_.errorTally ? services_.errorTally->count() : ErrorTally::Count{};
  if (const auto notice = runNotice(prepared_->notify, run, errors)) icon_.notify(*notice);
}

void ResidentDay::open(const std::string& path) {
  // A failure is written to the error log, so it also raises the count in the tooltip that handle
  // refreshes afterwards.
  if (Status opened = services_.desktop.openDocument(path); !opened) {
    services_.logs.error.print(concat("Error opening ", path, ": ", opened.error().message));
    return;
  }
  services_.logs.general.print(concat("Opened ", path));
}

std::string ResidentDay::toolTip() const {
  return iconToolTip(prepared_->plans.size(), lastRun_.hour, lastRun_.minute,
                     services_.logs.error.lineCount() - errorsBeforeRun_);
}

}  // namespace startlets
