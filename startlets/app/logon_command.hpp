// The command that the logon registration runs: the windowless program with
// the configuration, both paths quoted, in the form Windows reads a command
// line (and the shell runs the values of the current user's "Run" key).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "startlets/result.hpp"

namespace startlets {

// The file name of the windowless build, which sits beside startlets.exe.
inline constexpr std::string_view kWindowlessProgramFile = "startletsw.exe";

// '"C:\Tools\startletsw.exe" --config "C:\Users\me\startlets.json"'. Both
// paths must be absolute (drive letter and separator, or two leading
// separators): a logon run starts in a folder of the system's choosing. A
// path that holds a double quote or a control character, or ends with a
// separator, cannot be one quoted word of a command line and is refused.
Result<std::string> logonCommand(std::string_view windowlessProgram, std::string_view configFile);

// The line of --check about the registration: "Logon registration: none", or
// "Logon registration: " followed by the registered command.
std::string registrationLine(const std::optional<std::string>& command);

}  // namespace startlets
