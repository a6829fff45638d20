/*
 * Compares a process's integrity level with startlets' own and words the reason when the process
 * ranks higher. An unknown level gives no reason, except when reading it was denied.
 */
#include "startlets/desktop/integrity.hpp"

#include "startlets/text/format.hpp"

namespace startlets {

std::string integrityLevelName(std::uint32_t level) {
  switch (level) {
    case 0x0000:
      return "Untrusted";
    case 0x1000:
      return "Low";
    case kIntegrityMedium:
      return "Medium";
    case 0x2100:
      return "Medium Plus";
    case kIntegrityHigh:
      return "High";
    case 0x4000:
      return "System";
    case 0x5000:
      return "Protected";
    default: {
      std::string hex = "0x";
      appendHex(hex, level, 4);
      return hex;
    }
  }
}

std::optional<std::string> higherRightsReason(
    Desktop& desktop, std::uint32_t pid, const Result<std::uint32_t, IntegrityLevelError>& own) {
  if (!own) return std::nullopt;
  const Result<std::uint32_t, IntegrityLevelError> level = desktop.processIntegrityLevel(pid);
  if (!level) {
    // Denial is itself taken as the sign of higher rights; any other failure proves nothing about
    // them.
    if (!level.error().accessDenied) return std::nullopt;
    return concat("does not let startlets read its rights (", level.error().message,
                  "): it runs with higher rights than startlets");
  }
  // Levels compare as plain numbers, so Medium Plus (0x2100) already outranks Medium (0x2000).
  if (level.value() <= own.value()) return std::nullopt;
  return concat("runs with higher rights than startlets (integrity level ",
                integrityLevelName(level.value()), ", startlets ", integrityLevelName(own.value()),
                ")");
}

}  // namespace startlets
