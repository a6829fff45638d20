// The conditions of the day and the power under which an entry runs
// ("days", "power"): read once into the plan, and judged at the start of a
// run like "computers". An entry whose conditions do not hold is skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "startlets/config/records.hpp"
#include "startlets/platform/types.hpp"
#include "startlets/result.hpp"

namespace startlets {

struct EntryConditions {
  // The days it runs on, a bit each (bit 0 Sunday ... bit 6 Saturday);
  // nullopt: every day.
  std::optional<std::uint8_t> days;
  // The power it runs on; nullopt: either.
  std::optional<PowerSource> power;
};

// "days" and "power" of `entry`, checked; the error names the key and the
// value ("days 'sunday' is not one of mon, tue, wed, thu, fri, sat and sun").
Result<EntryConditions> conditionsOf(const Entry& entry);

// What the start of a run found: the day of the week (0 Sunday), read only
// when an entry gives "days", and the power source, read only when an entry
// gives "power".
struct RunMoment {
  std::optional<int> weekday;
  PowerSource power = PowerSource::unknown;
};

// Why the entry does not run at `moment` ("not for today (sat)", "not on
// battery power", "not on AC power"); nullopt when it runs. A power source
// that the system cannot tell keeps no entry from running.
std::optional<std::string> notRunningBecause(const EntryConditions& conditions,
                                             const RunMoment& moment);

// "sun", "mon" ... "sat".
std::string dayName(int weekday);

}  // namespace startlets
