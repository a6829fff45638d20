/*
 * Reads and writes one registry value per logon item, in a subkey picked by the list name under
 * the hive that the caller passes. The reader turns a missing key, a missing value and a value of
 * another type into false, and leaves the meaning of the bytes to switchedOffByApproval. The
 * writer creates the key when it is absent.
 */
#include "startlets/win32/startup_approval.hpp"

#include "startlets/logon/logon_items.hpp"
#include "startlets/win32/registry_win32.hpp"
#include "startlets/win32/win32_text.hpp"

namespace startlets::win32 {
namespace {

// Ends in a backslash because the list name is appended to it directly.
constexpr const wchar_t* kApprovedKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\";

}  // namespace

Result<bool> switchedOffInStartupTab(HKEY root, const wchar_t* list, const std::wstring& name) {
  const std::wstring subkey = std::wstring(kApprovedKey) + list;
  OwnedKey key;
  // KEY_WOW64_64KEY makes a 32-bit build use the 64-bit view of the registry; the writer passes it
  // too, so both reach the same key.
  LSTATUS status =
      RegOpenKeyExW(root, subkey.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.out());
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS) return Error{systemMessage(static_cast<DWORD>(status))};
  auto value = readRegistryValue(key.get(), nullptr, name.c_str(), RRF_RT_REG_BINARY);
  if (!value) {
    // A value of another type is not the Startup tab's.
    if (value.error().status == ERROR_UNSUPPORTED_TYPE) return false;
    return Error{systemMessage(static_cast<DWORD>(value.error().status))};
  }
  if (!value.value()) return false;
  const std::vector<BYTE>& data = value.value()->data;
  return switchedOffByApproval(std::string(data.begin(), data.end()));
}

Status switchOnInStartupTab(HKEY root, const wchar_t* list, const std::wstring& name) {
  const std::wstring subkey = std::wstring(kApprovedKey) + list;
  OwnedKey key;
  LSTATUS status = RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, key.out(), nullptr);
  if (status != ERROR_SUCCESS) return Error{systemMessage(static_cast<DWORD>(status))};
  const BYTE on[12] = {2};
  status = RegSetValueExW(key.get(), name.c_str(), 0, REG_BINARY, on, sizeof on);
  if (status != ERROR_SUCCESS) return Error{systemMessage(static_cast<DWORD>(status))};
  return Ok();
}

}  // namespace startlets::win32
