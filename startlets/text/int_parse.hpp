// Strict signed decimal integers: the one integer reader behind both the
// configuration's integer literals and the click offsets.
#pragma once

#include <cstdint>
#include <string_view>

#include "startlets/result.hpp"

namespace startlets {

// Which sign may come before the digits.
enum class IntegerSigns : std::uint8_t {
  kMinusOnly,    // a JSON integer literal: "-" or none
  kPlusOrMinus,  // a click offset: "+", "-" or none
};

struct ParsedInt64 {
  enum class Status : std::uint8_t { kOk, kInvalidSyntax, kOutOfRange };
  Status status = Status::kInvalidSyntax;
  std::int64_t value = 0;  // when kOk
};

// The whole of `text` read as one optional sign (as `signs` allows), then one
// or more ASCII digits, nothing else, in the signed 64-bit range ("-0" is 0).
// A text that is malformed as well as too large is kInvalidSyntax.
ParsedInt64 parseDecimalInt64(std::string_view text, IntegerSigns signs);

// A click offset: parseDecimalInt64 with "+" or "-". The error quotes the
// input and says "invalid syntax" or "value out of range".
Result<std::int64_t> parseInt64(std::string_view text);

}  // namespace startlets
