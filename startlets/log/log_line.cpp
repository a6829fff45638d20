/*
 * Composes a log line by appending its parts to one string, with the time's digits written at
 * fixed widths.
 */
#include "startlets/log/log_line.hpp"

#include "startlets/text/format.hpp"

namespace startlets {
namespace {

// Keeps the last two digits: 7 gives "07", and 123 would give "23".
void appendTwoDigits(std::string& out, int value) {
  out.push_back(static_cast<char>('0' + value / 10 % 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

std::string_view sourceBaseName(std::string_view path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string formatLogLine(std::string_view leadingPrefix, const TimeOfDay& time,
                          std::string_view sourceFile, unsigned line,
                          std::string_view messagePrefix, std::string_view message) {
  std::string out;
  // Only a size estimate that spares regrowth: 16 for the time and its space, 12 for the line
  // number with its punctuation, 1 for the line end.
  out.reserve(leadingPrefix.size() + 16 + sourceFile.size() + 12 + messagePrefix.size() +
              message.size() + 1);
  out.append(leadingPrefix);
  appendTwoDigits(out, time.hour);
  out.push_back(':');
  appendTwoDigits(out, time.minute);
  out.push_back(':');
  appendTwoDigits(out, time.second);
  out.push_back('.');
  int micro = time.microsecond;
  // Gives six digits with leading zeros: 4205 becomes 004205, its first two quotients being 0.
  for (int divisor = 100000; divisor > 0; divisor /= 10) {
    out.push_back(static_cast<char>('0' + micro / divisor % 10));
  }
  out.push_back(' ');
  out.append(sourceBaseName(sourceFile));
  out.push_back(':');
  out.append(concat(line));
  out.append(": ");
  out.append(messagePrefix);
  out.append(message);
  if (message.empty() || message.back() != '\n') out.push_back('\n');
  return out;
}

}  // namespace startlets
