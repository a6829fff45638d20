#include "startlets/text/case_fold.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "startlets/text/utf8.hpp"

namespace startlets {
namespace {

// Every step-th code point from `first` to `last` has the simple upper-case
// form code point + delta. Sorted, without overlaps.
struct CaseRun {
  char32_t first;
  char32_t last;
  char32_t step;
  std::int32_t delta;
};
constexpr CaseRun kCaseRuns[] = {
#include "startlets/text/case_table.inc"
};

}  // namespace

char32_t simpleUpper(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
  // The last run that starts at or before `c`.
  const auto after =
      std::upper_bound(std::begin(kCaseRuns), std::end(kCaseRuns), c,
                       [](char32_t code, const CaseRun& run) { return code < run.first; });
  if (after == std::begin(kCaseRuns)) return c;
  const CaseRun& run = *(after - 1);
  if (c > run.last || (c - run.first) % run.step != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + run.delta);
}

std::u32string upperCodePoints(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const Utf8Char character = readUtf8Char(utf8, pos);
    if (character.length == 0) {
      out.push_back(0xDC00 + static_cast<unsigned char>(utf8[pos]));
      ++pos;
      continue;
    }
    out.push_back(simpleUpper(character.codePoint));
    pos += character.length;
  }
  return out;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return upperCodePoints(a) == upperCodePoints(b);
}

}  // namespace startlets
