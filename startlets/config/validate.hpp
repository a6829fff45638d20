// First pass of configuration decoding: checks that a text is exactly one
// well-formed JSON value, without building anything.
#pragma once

#include <cstddef>
#include <string_view>

#include "startlets/result.hpp"

namespace startlets {

// Deepest nesting of arrays and objects that a configuration may use.
inline constexpr std::size_t kMaxNestingDepth = 10000;

// Ok when `text` is one JSON value surrounded only by spaces, tabs and line
// ends, nested at most kMaxNestingDepth levels. Otherwise the error names the
// first offending character and what was expected there, or is
// "unexpected end of input" when the text ends early (or holds no value).
// Runs in constant stack space whatever the nesting depth.
Status validateJson(std::string_view text);

}  // namespace startlets
