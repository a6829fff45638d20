// Log lines as the tests read them, native and under Wine alike: one parser
// for the line header, and the program's own colours as strings.
#pragma once

#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "startlets/log/colors.hpp"

namespace startlets::testing {

// A log line taken apart: "[badge]HH:MM:SS.ffffff <file>:<line>: <message>".
struct LogLineParts {
  bool error = false;  // starts with the error badge
  std::string time;    // "HH:MM:SS.ffffff"
  std::string file;    // base name of the source file, e.g. "main_win32.cpp"
  unsigned line = 0;
  std::string message;  // everything after the header, entry prefix included
};

// The parts of one line (without its line end), or nullopt when it does not
// start with a whole header. The file is any base name: letters of either
// case, digits, dots, underscores, dashes; no path separator, no colon.
inline std::optional<LogLineParts> parseLogLine(std::string_view text) {
  LogLineParts parts;
  if (text.substr(0, kErrorPrefix.size()) == kErrorPrefix) {
    parts.error = true;
    text.remove_prefix(kErrorPrefix.size());
  }
  constexpr std::string_view kTimeShape = "00:00:00.000000 ";
  if (text.size() < kTimeShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kTimeShape.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    if (kTimeShape[i] == '0' ? !digit : text[i] != kTimeShape[i]) return std::nullopt;
  }
  parts.time = std::string(text.substr(0, kTimeShape.size() - 1));
  text.remove_prefix(kTimeShape.size());

  const auto colon = text.find(':');
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  parts.file = std::string(text.substr(0, colon));
  for (const char c : parts.file) {
    const bool allowed =
        std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == '-';
    if (!allowed) return std::nullopt;
  }
  text.remove_prefix(colon + 1);

  std::size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
    parts.line = parts.line * 10 + static_cast<unsigned>(text[digits] - '0');
    ++digits;
  }
  if (digits == 0 || text.substr(digits, 2) != ": ") return std::nullopt;
  parts.message = std::string(text.substr(digits + 2));
  return parts;
}

// The program's colours and error badge, ready to be joined with text.
inline const std::string kError{kErrorPrefix};
inline const std::string kG{kGreen};
inline const std::string kY{kYellow};
inline const std::string kR{kReset};

}  // namespace startlets::testing
