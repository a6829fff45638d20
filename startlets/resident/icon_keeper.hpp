// The resident instance's icon in the notification area: added once the
// run is done, tried again a few times over the first minute when the
// notification area is not there yet (early in a logon), added anew when
// the taskbar comes back, its tool tip kept current; and the notices it
// shows, held back until the icon is there. Every outcome the user would
// miss is a line of the general log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "startlets/log/log_channel.hpp"
#include "startlets/platform/notification_area.hpp"
#include "startlets/run/run_notice.hpp"

namespace startlets {

// When a failed icon is tried again: this long after the first try (the
// last one a minute after it).
inline constexpr std::int64_t kIconRetryAfterMs[] = {5000, 15000, 30000, 60000};

class IconKeeper {
 public:
  // `area` null: the instance shows no icon, and no notices.
  IconKeeper(NotificationArea* area, LogChannel& general);

  // The first try, at `now` (steady milliseconds), with `toolTip`.
  void show(const std::string& toolTip, std::int64_t now);
  // The tool tip of now; changes the icon's when it differs.
  void update(const std::string& toolTip);
  // The taskbar is back: the icon is added anew.
  void taskbarCreated(std::int64_t now);
  // Shows `notice` from the icon, at once when it is there, else once it
  // is (or says that it never was).
  void notify(const Notice& notice);

  // The steady time of the next try; nullopt when none waits.
  std::optional<std::int64_t> nextWake() const;
  // Tries again when a try is due at `now`.
  void wake(std::int64_t now);

  bool shown() const { return shown_; }

 private:
  // One try; on failure the next one is planned, or after the last the line.
  void tryToAdd(std::int64_t now);
  void showNotice(const Notice& notice);

  NotificationArea* area_;
  LogChannel& general_;
  std::string toolTip_;
  bool shown_ = false;
  // The tries of the current round: when it began and how many retries
  // were made; the next one's time.
  std::int64_t roundStart_ = 0;
  std::size_t retries_ = 0;
  std::optional<std::int64_t> retryAt_;
  std::optional<Notice> pending_;
};

// "startlets: 7 entries, last run 08:15, 2 errors".
std::string iconToolTip(std::size_t entries, int hour, int minute, std::uint64_t errors);

}  // namespace startlets
