// Whether startlets may act on the windows of a process: the system keeps a
// program from minimising, closing or clicking the windows of a process that
// runs at a higher integrity level (a program run as administrator, for
// one run that is not), and the requests then fail or do nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "startlets/platform/desktop.hpp"
#include "startlets/result.hpp"

namespace startlets {

// The system's integrity levels, as its mandatory labels number them.
inline constexpr std::uint32_t kIntegrityMedium = 0x2000;
inline constexpr std::uint32_t kIntegrityHigh = 0x3000;

// "Low", "Medium", "High", "System"...; other values in hexadecimal.
std::string integrityLevelName(std::uint32_t level);

// Why startlets cannot act on the windows of process `pid`, given its own
// level `own`: "runs with higher rights than startlets (integrity level
// High, startlets Medium)", or "does not let startlets read its rights
// (<system message>): it runs with higher rights than startlets" when the
// system denies reading its level. nullopt when it may act: the level is
// the same or lower, or cannot be read for another reason (the process has
// ended), or startlets' own level is unknown.
std::optional<std::string> higherRightsReason(
    Desktop& desktop, std::uint32_t pid, const Result<std::uint32_t, IntegrityLevelError>& own);

}  // namespace startlets
