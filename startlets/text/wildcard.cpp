#include "startlets/text/wildcard.hpp"

#include <string>

#include "startlets/text/case_fold.hpp"

namespace startlets {

bool wildcardMatch(std::string_view pattern, std::string_view text) {
  const std::u32string p = upperCodePoints(pattern);
  const std::u32string t = upperCodePoints(text);
  // Greedy walk that, on a mismatch, goes back to the last star and lets it
  // swallow one more character. Earlier stars never need revisiting: the
  // last star can absorb whatever they would have.
  std::size_t pi = 0;
  std::size_t ti = 0;
  std::size_t starAt = std::u32string::npos;
  std::size_t resumeAt = 0;
  while (ti < t.size()) {
    if (pi < p.size() && p[pi] == U'*') {
      starAt = pi++;
      resumeAt = ti;
    } else if (pi < p.size() && (p[pi] == U'?' || p[pi] == t[ti])) {
      ++pi;
      ++ti;
    } else if (starAt != std::u32string::npos) {
      pi = starAt + 1;
      ti = ++resumeAt;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == U'*') ++pi;
  return pi == p.size();
}

}  // namespace startlets
