// The form of one log line: optional leading prefix, local time of day with
// microseconds, source position of the logging statement, optional message
// prefix, the message, and a line end only when the message lacks one.
#pragma once

#include <string>
#include <string_view>

namespace startlets {

struct TimeOfDay {
  int hour = 0;         // 0-23
  int minute = 0;       // 0-59
  int second = 0;       // 0-60 (a leap second shows as 60)
  int microsecond = 0;  // 0-999999, truncated from the clock's finer part
};

// The part of `path` after its last "/" (and, for compilers that write
// Windows paths into source positions, after its last backslash).
std::string_view sourceBaseName(std::string_view path);

// "[leadingPrefix]HH:MM:SS.ffffff file:line: [messagePrefix]message\n".
// A message with line ends inside is kept as it is; only its first line
// carries the header.
std::string formatLogLine(std::string_view leadingPrefix, const TimeOfDay& time,
                          std::string_view sourceFile, unsigned line,
                          std::string_view messagePrefix, std::string_view message);

}  // namespace startlets
