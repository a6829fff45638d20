#include "startlets/text/line_column.hpp"

#include <algorithm>

#include "startlets/text/format.hpp"
#include "startlets/text/utf8.hpp"

namespace startlets {

LineColumn lineColumnAt(std::string_view text, std::size_t offset) {
  // Only the text before the place counts; a sequence that the place cuts
  // off is counted byte by byte, as it is not well-formed there.
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  LineColumn place;
  place.line += static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t lastLineEnd = before.rfind('\n');
  std::size_t pos = lastLineEnd == std::string_view::npos ? 0 : lastLineEnd + 1;
  for (; pos < before.size(); ++place.column) {
    const std::size_t length = readUtf8Char(before, pos).length;
    pos += length == 0 ? 1 : length;
  }
  return place;
}

std::string placeText(std::string_view text, std::size_t offset) {
  const LineColumn place = lineColumnAt(text, offset);
  return concat(" at line ", place.line, ", column ", place.column);
}

}  // namespace startlets
