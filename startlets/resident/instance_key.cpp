#include "startlets/resident/instance_key.hpp"

#include <cstdint>

#include "startlets/text/case_fold.hpp"

namespace startlets {

std::string residentInstanceKey(std::string_view fullPath) {
  // FNV-1a over the code points' four bytes each: a path's case-folded form
  // has no other length limit than the system's, and the key must fit a
  // window title and an object name.
  std::uint64_t hash = 14695981039346656037ull;
  for (const char32_t c : upperCodePoints(fullPath)) {
    for (int shift = 0; shift < 32; shift += 8) {
      hash ^= (static_cast<std::uint32_t>(c) >> shift) & 0xFFu;
      hash *= 1099511628211ull;
    }
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string key(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) key[static_cast<std::size_t>(i)] = kDigits[hash & 0xF];
  return key;
}

}  // namespace startlets
