// Shortcut files (".lnk") as an entry's program. A path that ends in ".lnk"
// is resolved at the start of the entry through the System seam: the
// shortcut's target is the program, its arguments come before the entry's
// flags, its working directory is used when the entry has none, and its show
// command is the start state when the entry sets none.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "startlets/platform/system.hpp"
#include "startlets/result.hpp"

namespace startlets {

// Whether `path` names a shortcut: it ends in ".lnk", in any case.
bool isShortcutPath(std::string_view path);

// What the shortcut at `path` points at, with the environment variables in
// its working directory expanded (launch/expand_variables.hpp), as the shell
// does when it starts a shortcut; or why it cannot be used:
// "shortcut <path>: <the system's message>", or "shortcut <path>: it names
// no program file" for one whose target is not a file (a printer, a
// control panel item).
Result<ShortcutTarget> resolveShortcutOf(System& system, const std::string& path);

// Why the target of the shortcut at `path` cannot be started, if it cannot:
// "shortcut <path>: its target <target> does not exist", "... is a folder,
// not a program", or "... is another shortcut, which cannot be started as a
// program" (the system starts only programs, not shortcuts, as a process).
std::optional<Error> unstartableTarget(System& system, const std::string& path,
                                       const ShortcutTarget& shortcut);

// The show command recorded in a shortcut file's header, from the file's
// first bytes: the header is 76 bytes long, starts with its size (0x4C)
// and the link class identifier, and holds the show command at offset 60
// as a 32-bit little-endian number, where anything but 1, 3 or 7 means 1.
// nullopt when `bytes` does not start with such a header.
std::optional<int> showCommandOfShortcutHeader(std::string_view bytes);

// The "startstate" value of a show command: "minimized" for the minimised
// ones, "maximized" for SW_SHOWMAXIMIZED, "" for normal and anything else.
std::string_view startStateOfShowCommand(int showCommand);

// The show command in words: "normal", "minimised", "maximised", or
// "<number>" for others.
std::string showCommandText(int showCommand);

}  // namespace startlets
