// Lexical path cleaning where only "/" separates elements: a backslash is an
// ordinary character, so Windows paths written with backslashes pass through
// unchanged while forward-slash paths lose "." and "dir/.." elements.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace startlets {

// Applies until none applies: runs of "/" become one; "." elements go; a ".."
// element goes together with the non-".." element before it; ".." directly
// after a leading "/" goes; a trailing "/" goes unless the path is "/"; an
// empty result becomes ".".
std::string cleanPath(std::string_view path);

// The elements of `path` that survive cleaning, split where `isSeparator`
// says: empty and "." elements go, a ".." goes with the element before it,
// and a ".." at the start goes when the path is rooted (it is kept otherwise).
std::vector<std::string_view> cleanElements(std::string_view path, bool rooted,
                                            bool (*isSeparator)(char));

}  // namespace startlets
