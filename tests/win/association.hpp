// A made-up file association for the tests of opening a document: the open
// command of a file type under HKEY_CLASSES_ROOT (Wine reads no other
// place) starts a program of the test's with the file, and the type's
// earlier association, if any, comes back when the test ends.
#pragma once

#include <optional>
#include <string>

#include "e2e_harness.hpp"

namespace startlets::e2e {

class Association {
 public:
  // `extension` with its dot (".log"); `program` is started as
  // `"<program>" "%1"`.
  Association(const std::string& extension, const std::string& program)
      : extension_(widen(extension)), progId_(L"startlets.test" + widen(extension)) {
    previous_ = defaultValue(extension_);
    const std::wstring command = L"\"" + widen(program) + L"\" \"%1\"";
    const std::wstring commandKey = progId_ + L"\\shell\\open\\command";
    EXPECT_EQ(setDefault(commandKey, command), ERROR_SUCCESS);
    EXPECT_EQ(setDefault(extension_, progId_), ERROR_SUCCESS);
  }
  ~Association() {
    if (previous_) {
      setDefault(extension_, *previous_);
    } else {
      RegDeleteTreeW(HKEY_CLASSES_ROOT, extension_.c_str());
    }
    RegDeleteTreeW(HKEY_CLASSES_ROOT, progId_.c_str());
  }
  Association(const Association&) = delete;
  Association& operator=(const Association&) = delete;

  // The default value of `key` under HKEY_CLASSES_ROOT, when it has one.
  static std::optional<std::wstring> defaultValue(const std::wstring& key) {
    wchar_t buffer[512];
    DWORD bytes = sizeof buffer;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, buffer,
                     &bytes) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    return std::wstring(buffer);
  }

 private:
  static LSTATUS setDefault(const std::wstring& key, const std::wstring& value) {
    return RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, value.c_str(),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  std::wstring extension_;
  std::wstring progId_;
  std::optional<std::wstring> previous_;
};

}  // namespace startlets::e2e
