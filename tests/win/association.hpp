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
  // `"<program>" "%1"`, or with `command` as its open command when given.
  Association(const std::string& extension, const std::string& program,
              const std::string& command = "")
      : extension_(widen(extension)), progId_(L"startlets.test" + widen(extension)) {
    previous_ = defaultValue(extension_);
    const std::wstring commandKey = progId_ + L"\\shell\\open\\command";
    setCommand(commandKey, program, command);
    EXPECT_EQ(setDefault(extension_, progId_), ERROR_SUCCESS);
  }
  // A URL scheme of the test's own ("startletstest"), registered as a URL
  // protocol whose open command is `command`; removed when the test ends.
  static Association scheme(const std::string& name, const std::string& command) {
    return Association(widen(name), command);
  }
  ~Association() {
    if (extension_.empty()) return;  // moved from
    if (previous_) {
      setDefault(extension_, *previous_);
    } else {
      RegDeleteTreeW(HKEY_CLASSES_ROOT, extension_.c_str());
    }
    if (!progId_.empty()) RegDeleteTreeW(HKEY_CLASSES_ROOT, progId_.c_str());
  }
  Association(Association&& other) noexcept
      : extension_(std::move(other.extension_)),
        progId_(std::move(other.progId_)),
        previous_(std::move(other.previous_)) {
    other.extension_.clear();
    other.progId_.clear();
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
  // The scheme's own key: its open command, and the empty "URL Protocol"
  // value that makes it one.
  Association(const std::wstring& scheme, const std::string& command) : extension_(scheme) {
    previous_ = defaultValue(extension_);
    setCommand(extension_ + L"\\shell\\open\\command", "", command);
    EXPECT_EQ(RegSetKeyValueW(HKEY_CLASSES_ROOT, extension_.c_str(), L"URL Protocol", REG_SZ, L"",
                              sizeof(wchar_t)),
              ERROR_SUCCESS);
  }
  static void setCommand(const std::wstring& key, const std::string& program,
                         const std::string& command) {
    const std::wstring text =
        command.empty() ? L"\"" + widen(program) + L"\" \"%1\"" : widen(command);
    EXPECT_EQ(setDefault(key, text), ERROR_SUCCESS);
  }
  static LSTATUS setDefault(const std::wstring& key, const std::wstring& value) {
    return RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, value.c_str(),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  std::wstring extension_;
  std::wstring progId_;
  std::optional<std::wstring> previous_;
};

}  // namespace startlets::e2e
