// Lexical path cleaning where only "/" separates elements: a backslash is an
// ordinary character, so Windows paths written with backslashes pass through
// unchanged while forward-slash paths lose "." and "dir/.." elements.
#pragma once

#include <string>
#include <string_view>

namespace startlets {

// Applies until none applies: runs of "/" become one; "." elements go; a ".."
// element goes together with the non-".." element before it; ".." directly
// after a leading "/" goes; a trailing "/" goes unless the path is "/"; an
// empty result becomes ".".
std::string cleanPath(std::string_view path);

}  // namespace startlets
