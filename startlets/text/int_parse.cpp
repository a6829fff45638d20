#include "startlets/text/int_parse.hpp"

#include <string>

namespace startlets {
namespace {

// The input in double quotes, with quotes, backslashes and bytes that are not
// printable ASCII escaped so that the message shows exactly what was given.
std::string quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c >= 0x20 && c < 0x7f) {
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  out.push_back('"');
  return out;
}

Error parseError(std::string_view text, const char* cause) {
  return Error{"parsing " + quoted(text) + ": " + cause};
}

}  // namespace

Result<std::int64_t> parseInt64(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return parseError(text, "invalid syntax");
  // Accumulate the magnitude; 2^63 is allowed only for a negative value.
  const std::uint64_t limit = negative ? (std::uint64_t{1} << 63) : INT64_MAX;
  std::uint64_t magnitude = 0;
  bool overflow = false;
  for (char c : digits) {
    if (c < '0' || c > '9') return parseError(text, "invalid syntax");
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (magnitude > (limit - digit) / 10) overflow = true;  // keep checking the syntax
    if (!overflow) magnitude = magnitude * 10 + digit;
  }
  if (overflow) return parseError(text, "value out of range");
  if (negative) return static_cast<std::int64_t>(0 - magnitude);
  return static_cast<std::int64_t>(magnitude);
}

}  // namespace startlets
