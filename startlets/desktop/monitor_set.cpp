/*
 * Reduces a monitor list to its count and primary size, and converts sizes to and from text. The
 * size text reads back through parseMonitorSize when both sides are in its range; the 0x0 of an
 * empty set does not.
 */
#include "startlets/desktop/monitor_set.hpp"

#include <algorithm>

#include "startlets/text/format.hpp"
#include "startlets/text/int_parse.hpp"

namespace startlets {
namespace {

// Larger than any screen, small enough that no size overflows.
constexpr std::int64_t kLargestSide = 1000000;

std::optional<std::int64_t> parseSide(std::string_view digits) {
  // Checking the first digit rejects signs, zero and leading zeros such as "01920" before the
  // number is parsed.
  if (digits.empty() || digits.front() < '1' || digits.front() > '9') return std::nullopt;
  const ParsedInt64 parsed = parseDecimalInt64(digits, IntegerSigns::kMinusOnly);
  if (parsed.status != ParsedInt64::Status::kOk || parsed.value > kLargestSide) {
    return std::nullopt;
  }
  return parsed.value;
}

}  // namespace

MonitorSet monitorSetOf(const std::vector<MonitorInfo>& monitors) {
  MonitorSet set;
  set.count = monitors.size();
  // Returning here keeps the fallback to front() below valid.
  if (monitors.empty()) return set;
  const auto primary = std::find_if(monitors.begin(), monitors.end(),
                                    [](const MonitorInfo& monitor) { return monitor.primary; });
  const Rect& area = (primary == monitors.end() ? monitors.front() : *primary).area;
  // Widened to 64 bits before subtracting, so no pair of edges overflows; edges -2560 and 0 give
  // 2560.
  set.primary = MonitorSize{std::int64_t{area.Right} - area.Left, std::int64_t{area.Bottom} - area.Top};
  return set;
}

std::optional<MonitorSize> parseMonitorSize(std::string_view text) {
  // Only the first x separates: "1x2x3" leaves "2x3" as the height, which is no number.
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return std::nullopt;
  const auto width = parseSide(text.substr(0, x));
  const auto height = parseSide(text.substr(x + 1));
  if (!width || !height) return std::nullopt;
  return MonitorSize{*width, *height};
}

std::string monitorSizeText(const MonitorSize& size) {
  return concat(size.width, "x", size.height);
}

std::string monitorSetText(const MonitorSet& set) {
  return concat(set.count, set.count == 1 ? " monitor" : " monitors", ", primary ",
                monitorSizeText(set.primary));
}

std::string monitorSetCondition(const MonitorSet& set) {
  // The count is written bare and the size quoted, as JSON number and string.
  return concat("\"monitors\": ", set.count, ", \"primary\": \"", monitorSizeText(set.primary),
                "\"");
}

}  // namespace startlets
