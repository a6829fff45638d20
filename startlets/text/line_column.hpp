// Places in a text as people count them, for error messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace startlets {

// A 1-based line and column.
struct LineColumn {
  std::size_t line = 1;
  std::size_t column = 1;

  bool operator==(const LineColumn&) const = default;
};

// The place of byte `offset` of `text`; an offset at (or past) the end is the
// place just after the last character. Lines end at "\n" only, so "\r\n"
// ends one line and a lone "\r" is an ordinary character. Columns count
// characters, not bytes: a well-formed UTF-8 sequence is one character, and
// so is each byte that starts none.
LineColumn lineColumnAt(std::string_view text, std::size_t offset);

// " at line L, column C" for byte `offset` of `text`.
std::string placeText(std::string_view text, std::size_t offset);

}  // namespace startlets
