// Shortcut files (".lnk") as an entry's program. A path that ends in ".lnk"
// is resolved at the start of the entry through the System seam: the
// shortcut's target is the program, its arguments come before the entry's
// flags, its working directory is used when the entry has none, and its show
// command is the start state when the entry sets none.
#pragma once

#include <string>
#include <string_view>

#include "startlets/platform.hpp"
#include "startlets/result.hpp"

namespace startlets {

// The show commands a shortcut can hold, with the platform's numbers (the
// Windows build checks them against its definitions).
inline constexpr int kShowNormal = 1;       // SW_SHOWNORMAL
inline constexpr int kShowMinimized = 2;    // SW_SHOWMINIMIZED
inline constexpr int kShowMaximized = 3;    // SW_SHOWMAXIMIZED
inline constexpr int kShowMinNoActive = 7;  // SW_SHOWMINNOACTIVE, the shell's "Minimized"

// Whether `path` names a shortcut: it ends in ".lnk", in any case.
bool isShortcutPath(std::string_view path);

// What the shortcut at `path` points at, or why it cannot be used:
// "shortcut <path>: <the system's message>", or "shortcut <path>: it names
// no program file" for one whose target is not a file (a printer, a
// control panel item).
Result<ShortcutTarget> resolveShortcutOf(System& system, const std::string& path);

// The "startstate" value of a show command: "minimized" for the minimised
// ones, "maximized" for SW_SHOWMAXIMIZED, "" for normal and anything else.
std::string_view startStateOfShowCommand(int showCommand);

// The show command in words: "normal", "minimised", "maximised", or
// "<number>" for others.
std::string showCommandText(int showCommand);

}  // namespace startlets
