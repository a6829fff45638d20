/*
 * Reads one on/off flag from raw bytes, checking the length before touching the first.
 */
#include "startlets/logon/logon_items.hpp"

#include <cstddef>

namespace startlets {

bool switchedOffByApproval(std::string_view data) {
  constexpr std::size_t kStartupTabSize = 12;
  return data.size() == kStartupTabSize && (static_cast<unsigned char>(data.front()) & 1) != 0;
}

}  // namespace startlets
