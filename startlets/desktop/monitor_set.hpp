// The monitor set as layouts are chosen by it: how many monitors there are
// and the primary monitor's size in pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "startlets/platform/types.hpp"

namespace startlets {

// A monitor's size in pixels, as "primary" gives it ("2560x1440").
struct MonitorSize {
  std::int64_t width = 0;
  std::int64_t height = 0;

  bool operator==(const MonitorSize&) const = default;
};

struct MonitorSet {
  std::size_t count = 0;
  MonitorSize primary;  // {0, 0} when there are no monitors
};

// The count and the primary monitor's size (the first of `monitors` when
// none says it is primary).
MonitorSet monitorSetOf(const std::vector<MonitorInfo>& monitors);

// "2560x1440": two whole numbers of pixels from 1 to 1000000 with an "x"
// (either case) between them; nullopt for anything else.
std::optional<MonitorSize> parseMonitorSize(std::string_view text);

// "2560x1440".
std::string monitorSizeText(const MonitorSize& size);

// "2 monitors, primary 1920x1080"; "1 monitor, ...".
std::string monitorSetText(const MonitorSet& set);

// The set as the conditions of a layout, ready to copy into a file:
// "monitors": 2, "primary": "1920x1080"
std::string monitorSetCondition(const MonitorSet& set);

}  // namespace startlets
