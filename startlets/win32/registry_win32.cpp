/*
 * Reads a registry value of unknown size and turns its bytes into text. Reading asks for the size
 * first, then fetches the data, and repeats if the value grew in between.
 */
#include "startlets/win32/registry_win32.hpp"

#include <cstring>

namespace startlets::win32 {

Result<std::optional<RegistryValue>, RegistryFailure> readRegistryValue(HKEY key,
                                                                        const wchar_t* subkey,
                                                                        const wchar_t* name,
                                                                        DWORD flags) {
  RegistryValue value;
  bool sized = false;
  for (;;) {
    DWORD bytes = static_cast<DWORD>(value.data.size());
    // RRF_NOEXPAND leaves names such as %PATH% as they are stored.
    const LSTATUS status = RegGetValueW(key, subkey, name, flags | RRF_NOEXPAND, &value.type,
                                        sized ? value.data.data() : nullptr, &bytes);
    // A missing key and a missing value both give an empty result, not a failure.
    if (status == ERROR_FILE_NOT_FOUND) return std::optional<RegistryValue>();
    // The call without a buffer succeeds too, but brings only the size.
    if (status == ERROR_SUCCESS && sized) {
      value.data.resize(bytes);
      return std::optional<RegistryValue>(std::move(value));
    }
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) return RegistryFailure{status};
    // The size is known now (or the value grew meanwhile): read again, with
    // room for a terminating zero that the stored text may lack.
    value.data.assign(bytes + sizeof(wchar_t), 0);
    sized = true;
  }
}

std::wstring registryText(const RegistryValue& value) {
  // An odd last byte is dropped: 7 bytes give 3 characters. Zeros at the end go too, those in the
  // middle stay.
  std::wstring text(value.data.size() / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), value.data.data(), text.size() * sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

}  // namespace startlets::win32
