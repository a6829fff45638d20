/*
 * Turns an entry's day names and power word into a bit mask and a power source, and later compares
 * them with what the start of a run found. Unknown words are refused by conditionsOf, so
 * notRunningBecause needs no error path.
 */
#include "startlets/run/entry_conditions.hpp"

#include <array>
#include <string_view>

#include "startlets/text/format.hpp"

namespace startlets {
namespace {

// The order matters: a name's index is both the weekday number and its bit in the mask.
constexpr std::array<std::string_view, 7> kDayNames = {"sun", "mon", "tue", "wed",
                                                       "thu", "fri", "sat"};

// Folds only A to Z, so the result does not depend on the locale.
std::string lowerCase(std::string_view text) {
  std::string folded;
  for (const char c : text) {
    folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return folded;
}

}  // namespace

std::string dayName(int weekday) {
  return weekday >= 0 && weekday < 7 ? std::string(kDayNames[weekday]) : "?";
}

Result<EntryConditions> conditionsOf(const Entry& entry) {
  EntryConditions conditions;
  if (entry.Days) {
    // An empty list would give a mask of 0, which no day matches.
    if (entry.Days->empty()) return Error{"days lists no day: give at least one, or leave it out"};
    std::uint8_t days = 0;
    for (const std::string& day : *entry.Days) {
      const std::string folded = lowerCase(day);
      std::size_t index = 0;
      while (index < kDayNames.size() && kDayNames[index] != folded) ++index;
      if (index == kDayNames.size()) {
        return Error{concat("days '", visibleControls(day),
                            "' is not one of mon, tue, wed, thu, fri, sat and sun")};
      }
      // "Mon" and "wed" set bits 1 and 3, giving 10. A repeated day changes nothing.
      days |= static_cast<std::uint8_t>(1u << index);
    }
    conditions.days = days;
  }
  if (!entry.Power.empty()) {
    const std::string folded = lowerCase(entry.Power);
    if (folded == "ac") {
      conditions.power = PowerSource::ac;
    } else if (folded == "battery") {
      conditions.power = PowerSource::battery;
    } else {
      return Error{concat("power '", visibleControls(entry.Power), "' is not ac or battery")};
    }
  }
  return conditions;
}

std::optional<std::string> notRunningBecause(const EntryConditions& conditions,
                                             const RunMoment& moment) {
  // With mask 10, Tuesday tests 10 & 4, which is 0, so the entry is skipped.
  if (conditions.days && moment.weekday && !(*conditions.days & (1u << *moment.weekday))) {
    return concat("not for today (", dayName(*moment.weekday), ")");
  }
  if (conditions.power && moment.power != PowerSource::unknown &&
      *conditions.power != moment.power) {
    return moment.power == PowerSource::battery ? "not on battery power" : "not on AC power";
  }
  return std::nullopt;
}

}  // namespace startlets
