// Reading the registry: an owned key, and one value read whole.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "startlets/result.hpp"
#include "startlets/win32/windows_api.hpp"

namespace startlets::win32 {

// An open registry key, closed on every path out of its scope.
class OwnedKey {
 public:
  OwnedKey() = default;
  OwnedKey(const OwnedKey&) = delete;
  OwnedKey& operator=(const OwnedKey&) = delete;
  ~OwnedKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

struct RegistryValue {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// The status of a registry call that failed.
struct RegistryFailure {
  LSTATUS status;
};

// The value `name` of `key` (or of its subkey `subkey`, when not null), of
// a type that `flags` allows (RRF_RT_...), read whole and as stored:
// expandable text is not expanded. nullopt when the key or the value does
// not exist.
Result<std::optional<RegistryValue>, RegistryFailure> readRegistryValue(HKEY key,
                                                                        const wchar_t* subkey,
                                                                        const wchar_t* name,
                                                                        DWORD flags);

// The text of a REG_SZ or REG_EXPAND_SZ value, without its terminating zeros.
std::wstring registryText(const RegistryValue& value);

}  // namespace startlets::win32
