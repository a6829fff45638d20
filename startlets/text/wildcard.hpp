// Window title and class filters: "*" matches any run of characters (also
// none), "?" exactly one character, everything else itself, without regard
// to case (see case_fold.hpp). The pattern must match the whole text.
#pragma once

#include <string_view>

namespace startlets {

// Runs in O(pattern × text) steps at worst, whatever the number of stars,
// and in linear time for the usual patterns.
bool wildcardMatch(std::string_view pattern, std::string_view text);

}  // namespace startlets
