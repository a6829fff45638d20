/*
 * Keeps one notification icon present through a small state machine driven by the caller's clock.
 * A failed try plans the next one, which the caller learns from nextWake() and triggers with
 * wake(); nothing here waits or starts a timer. Notices go out through the icon, or are held while
 * a retry is still planned.
 */
#include "startlets/resident/icon_keeper.hpp"

#include <iterator>

#include "startlets/text/format.hpp"

namespace startlets {

IconKeeper::IconKeeper(NotificationArea* area, LogChannel& general)
    : area_(area), general_(general) {}

void IconKeeper::show(const std::string& toolTip, std::int64_t now) {
  if (!area_) return;
  toolTip_ = toolTip;
  roundStart_ = now;
  retries_ = 0;
  tryToAdd(now);
}

void IconKeeper::tryToAdd(std::int64_t now) {
  retryAt_.reset();
  Status added = area_->showIcon(toolTip_);
  if (added) {
    shown_ = true;
    if (pending_) {
      const Notice notice = std::move(*pending_);
      pending_.reset();
      showNotice(notice);
    }
    return;
  }
  shown_ = false;
  if (retries_ < std::size(kIconRetryAfterMs)) {
    // Retries count from the start of the round, not from the last failure: a round begun at 1000
    // retries at 6000, 16000, 31000 and 61000.
    retryAt_ = roundStart_ + kIconRetryAfterMs[retries_++];
    // After a late wake the planned time may have passed already; it then becomes due at once.
    if (*retryAt_ < now) retryAt_ = now;
    return;
  }
  general_.print(
      concat(kYellow, "Icon not shown in the notification area: ", added.error().message, kReset));
  if (pending_) {
    general_.print(concat("Notice not shown: ", pending_->title,
                          " (the icon is not in the notification area)"));
    pending_.reset();
  }
}

void IconKeeper::update(const std::string& toolTip) {
  if (!area_ || toolTip == toolTip_) return;
  // Stored even while the icon is absent, so that the next try adds it with the current text.
  toolTip_ = toolTip;
  // A failed change leaves the icon as it was; the next change tries again.
  if (shown_) area_->showIcon(toolTip_);
}

void IconKeeper::taskbarCreated(std::int64_t now) {
  if (!area_) return;
  shown_ = false;
  roundStart_ = now;
  retries_ = 0;
  tryToAdd(now);
}

void IconKeeper::notify(const Notice& notice) {
  if (!area_) return;
  if (shown_) {
    // With neither an icon nor a planned retry, nothing would ever release a held notice, so it is
    // logged instead.
    showNotice(notice);
  } else if (retryAt_) {
    pending_ = notice;  // shown once the icon is there
  } else {
    general_.print(
        concat("Notice not shown: ", notice.title, " (the icon is not in the notification area)"));
  }
}

void IconKeeper::showNotice(const Notice& notice) {
  if (Status shown = area_->showNotice(notice.title, notice.text); !shown) {
    general_.print(concat("Notice not shown: ", notice.title, " (", shown.error().message, ")"));
    return;
  }
  general_.print(concat("Notice shown: ", notice.title));
}

std::optional<std::int64_t> IconKeeper::nextWake() const { return retryAt_; }

void IconKeeper::wake(std::int64_t now) {
  if (retryAt_ && now >= *retryAt_) tryToAdd(now);
}

std::string iconToolTip(std::size_t entries, int hour, int minute, std::uint64_t errors) {
  const auto twoDigits = [](int value) { return concat(value < 10 ? "0" : "", value); };
  return concat("startlets: ", entries, entries == 1 ? " entry" : " entries", ", last run ",
                twoDigits(hour), ":", twoDigits(minute), ", ", errors,
                errors == 1 ? " error" : " errors");
}

}  // namespace startlets
