// Strict signed decimal integers, as the click offsets are written.
#pragma once

#include <cstdint>
#include <string_view>

#include "startlets/result.hpp"

namespace startlets {

// One optional "+" or "-", then one or more ASCII digits, nothing else, in
// the signed 64-bit range. The error quotes the input and says "invalid
// syntax" or "value out of range".
Result<std::int64_t> parseInt64(std::string_view text);

}  // namespace startlets
