// First pass of configuration decoding: checks that a text is exactly one
// well-formed JSON value, without building anything.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace startlets {

// Deepest nesting of arrays and objects that a configuration may use.
inline constexpr std::size_t kMaxNestingDepth = 10000;

// A decoding error and the byte offset of the place it names.
struct JsonError {
  std::string message;
  std::size_t offset = 0;
};

// Nothing when `text` is one JSON value surrounded only by spaces, tabs and
// line ends, nested at most kMaxNestingDepth levels. Otherwise the first
// error: it names the offending character and what was expected there (at
// that character's offset), or is "unexpected end of input" when the text
// ends early or holds no value (at the text's end). A text that starts with
// a UTF-16 byte-order mark gets a message of its own that says so. Runs in
// constant stack space whatever the nesting depth.
std::optional<JsonError> findSyntaxError(std::string_view text);

}  // namespace startlets
