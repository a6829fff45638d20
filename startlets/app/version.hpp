// The program's version, from the repository's VERSION file (set by the build).
#pragma once

#include <string_view>

#ifndef STARTLETS_VERSION
#error "the build sets STARTLETS_VERSION from the VERSION file"
#endif

namespace startlets {

inline constexpr std::string_view kProgramName = "startlets";
inline constexpr std::string_view kVersion = STARTLETS_VERSION;

}  // namespace startlets
