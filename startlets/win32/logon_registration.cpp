/*
 * Reads, writes and removes this program's value in the user's Run key, reads and sets that
 * value's switch in the Startup tab, and finds the windowless program in the running program's
 * folder. Each function opens the key it needs and keeps nothing between calls. Failures of the
 * Run key calls go through registryError, which names the operation and the value.
 */
#include "startlets/win32/logon_registration.hpp"

#include <utility>

#include "startlets/logon/logon_command.hpp"
#include "startlets/text/format.hpp"
#include "startlets/win32/registry_win32.hpp"
#include "startlets/win32/startup_approval.hpp"
#include "startlets/win32/win32_text.hpp"

namespace startlets::win32 {
namespace {

// readLogonRegistration hands the system's type number straight to registryValueText, so the build
// stops if these constants differ from the system's.
static_assert(kRegistryText == REG_SZ && kRegistryExpandableText == REG_EXPAND_SZ &&
              kRegistryNumber == REG_DWORD && kRegistryTexts == REG_MULTI_SZ &&
              kRegistryNumber64 == REG_QWORD);

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

Error registryError(std::string_view operation, LSTATUS status) {
  return systemError(operation, kRunValueShown, static_cast<DWORD>(status));
}

// The full path of the running program's file.
Result<std::wstring> runningProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return systemError("find", "the running program", GetLastError());
    // A path cut short returns the buffer's full size, so only a smaller length is a whole path:
    // with 260 characters, 259 is accepted and 260 leads to another try with 520.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);  // cut short: try a larger buffer
  }
}

}  // namespace

Result<std::optional<std::string>> readLogonRegistration() {
  // Read whatever its type: a value that someone else wrote as a number or
  // as bytes is shown, replaced and removed like a command. Expandable text
  // is read as written, so that it shows as the shell sees it.
  auto value = readRegistryValue(HKEY_CURRENT_USER, kRunKey, kRegistrationValueName, RRF_RT_ANY);
  if (!value) return registryError("read", value.error().status);
  // An absent value is a success without text, distinct from a value that is there but empty.
  if (!value.value()) return std::optional<std::string>();
  const std::vector<BYTE>& data = value.value()->data;
  return std::optional<std::string>(
      registryValueText(value.value()->type,
                        std::string_view(reinterpret_cast<const char*>(data.data()), data.size())));
}

Status writeLogonRegistration(const std::string& command) {
  OwnedKey key;
  // Opens the key if it exists and creates it otherwise, so a profile without a Run key can be
  // written too.
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_SET_VALUE, nullptr, key.out(), nullptr);
  if (status != ERROR_SUCCESS) return registryError("write", status);
  const std::wstring text = widen(command);
  // The registry takes the size in bytes, with the terminating null: a command of 10 characters
  // gives 11 * 2 = 22.
  const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  status = RegSetValueExW(key.get(), kRegistrationValueName, 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(text.c_str()), bytes);
  if (status != ERROR_SUCCESS) return registryError("write", status);
  return Ok();
}

Result<bool> removeLogonRegistration() {
  OwnedKey key;
  LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, key.out());
  // Here a missing key, and below a missing value, means there was nothing to remove: false, not
  // an error.
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS) return registryError("remove", status);
  status = RegDeleteValueW(key.get(), kRegistrationValueName);
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS) return registryError("remove", status);
  return true;
}

Result<bool> registrationSwitchedOff() {
  auto off = switchedOffInStartupTab(HKEY_CURRENT_USER, L"Run", kRegistrationValueName);
  if (!off)
    return Error{
        concat("read the Startup tab's state of ", kRunValueShown, ": ", off.error().message)};
  return off.value();
}

Status switchRegistrationOn() {
  auto on = switchOnInStartupTab(HKEY_CURRENT_USER, L"Run", kRegistrationValueName);
  if (!on) {
    return Error{concat("switch ", kRunValueShown, " on in the Startup tab: ", on.error().message)};
  }
  return Ok();
}

Result<std::string> windowlessProgramBeside() {
  auto running = runningProgramPath();
  if (!running) return running.error();
  auto program = fullPath("find", running.value());
  if (!program) return program.error();
  std::wstring path = std::move(program.value());
  // Cuts the file name and keeps the separator: in C:\Apps\a.exe the last one is at index 7, so 8
  // characters remain, C:\Apps\.
  path.resize(path.find_last_of(L"\\/") + 1);
  path += widen(kWindowlessProgramFile);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // A folder of that name does not count as the program.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Error{concat(kWindowlessProgramFile, " is not beside this program: ", narrow(path),
                        " does not exist. Keep both programs of the release in one folder.")};
  }
  return narrow(path);
}

}  // namespace startlets::win32
