// The command that the logon registration runs: the windowless program with
// the configuration, both paths quoted, in the form Windows reads a command
// line (and the shell runs the values of the current user's "Run" key).
#pragma once

#include <cstdint>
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
// `stay` adds " --stay": the logon run then stays resident.
Result<std::string> logonCommand(std::string_view windowlessProgram, std::string_view configFile,
                                 bool stay = false);

// Registry value types, by the system's numbers (the Win32 side checks each).
inline constexpr std::uint32_t kRegistryText = 1;            // REG_SZ
inline constexpr std::uint32_t kRegistryExpandableText = 2;  // REG_EXPAND_SZ
inline constexpr std::uint32_t kRegistryNumber = 4;          // REG_DWORD
inline constexpr std::uint32_t kRegistryTexts = 7;           // REG_MULTI_SZ
inline constexpr std::uint32_t kRegistryNumber64 = 11;       // REG_QWORD

// What the registration value holds, as the messages show it. A text value
// (REG_SZ, REG_EXPAND_SZ: UTF-16, trailing zeros dropped) is the command,
// as written. A value of any other type, which someone else wrote and the
// shell cannot run, is described: "a REG_DWORD value 0x00000001 (1), not a
// command", "a REG_BINARY value 01 02 ff, not a command" (at most 16 bytes
// shown, then the count).
std::string registryValueText(std::uint32_t type, std::string_view data);

// What --check says of a registration that the Startup tab switched off.
inline constexpr std::string_view kSwitchedOffNote =
    "registered, but switched off in the Startup tab";

// The line of --check about the registration: "Logon registration: none", or
// "Logon registration: " followed by the registered command and, when the
// Startup tab switched it off (`switchedOff`), "(registered, but switched
// off in the Startup tab: the logon does not run it; --register switches it
// on again)", or why that state cannot be read.
std::string registrationLine(const std::optional<std::string>& command,
                             const Result<bool>& switchedOff);

}  // namespace startlets
