// The current user's logon registration: the text value "startlets" of
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run, whose
// command the shell runs at every logon of that user. Changing it needs no
// administrator rights.
#pragma once

#include <optional>
#include <string>

#include "startlets/result.hpp"

namespace startlets::win32 {

// The name of the value.
inline constexpr const wchar_t* kRegistrationValueName = L"startlets";

// Where the value lives, as people write it (for messages and the README).
inline constexpr const char* kRunValueShown =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\startlets";

// The registered command, nullopt when there is none. A value of another
// type than text is described instead (see registryValueText).
Result<std::optional<std::string>> readLogonRegistration();

// Writes `command` as the value (REG_SZ), replacing any earlier one.
Status writeLogonRegistration(const std::string& command);

// Deletes the value, whatever its type; false when there was none.
Result<bool> removeLogonRegistration();

// Whether the Startup tab switched the registration off: its value
// "startlets" under HKEY_CURRENT_USER\...\Explorer\StartupApproved\Run
// says so. The logon then does not run it.
Result<bool> registrationSwitchedOff();

// Switches the registration on, as the Startup tab does.
Status switchRegistrationOn();

// The absolute path of the windowless program in the folder of the running
// program, or why it cannot be used (it is not there).
Result<std::string> windowlessProgramBeside();

}  // namespace startlets::win32
