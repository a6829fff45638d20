#include "startlets/text/int_parse.hpp"

#include <string>

#include "startlets/text/format.hpp"

namespace startlets {
namespace {

// The input in double quotes, with quotes, backslashes and bytes that are not
// printable ASCII escaped so that the message shows exactly what was given.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c >= 0x20 && c < 0x7f) {
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\x";
      appendHex(out, c, 2);
    }
  }
  out.push_back('"');
  return out;
}

Error parseError(std::string_view text, const char* cause) {
  return Error{"parsing " + quoted(text) + ": " + cause};
}

}  // namespace

ParsedInt64 parseDecimalInt64(std::string_view text, IntegerSigns signs) {
  using Status = ParsedInt64::Status;
  bool negative = false;
  if (!text.empty() &&
      (text.front() == '-' || (text.front() == '+' && signs == IntegerSigns::kPlusOrMinus))) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return {Status::kInvalidSyntax};
  // Accumulate the magnitude; 2^63 is allowed only for a negative value.
  const std::uint64_t limit = negative ? (std::uint64_t{1} << 63) : INT64_MAX;
  std::uint64_t magnitude = 0;
  bool overflow = false;
  for (const char c : text) {
    if (c < '0' || c > '9') return {Status::kInvalidSyntax};
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (magnitude > (limit - digit) / 10) overflow = true;  // keep checking the syntax
    if (!overflow) magnitude = magnitude * 10 + digit;
  }
  if (overflow) return {Status::kOutOfRange};
  // Negate in unsigned arithmetic so that -2^63 does not overflow.
  return {Status::kOk, static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude)};
}

Result<std::int64_t> parseInt64(std::string_view text) {
  const ParsedInt64 parsed = parseDecimalInt64(text, IntegerSigns::kPlusOrMinus);
  switch (parsed.status) {
    case ParsedInt64::Status::kOk:
      return parsed.value;
    case ParsedInt64::Status::kOutOfRange:
      return parseError(text, "value out of range");
    case ParsedInt64::Status::kInvalidSyntax:
      break;
  }
  return parseError(text, "invalid syntax");
}

}  // namespace startlets
