/*
 * Converts text between UTF-8 and the UTF-16 of Windows calls, and turns system error codes into
 * errors. A failure in fullPath goes through systemError to systemMessage, whose text narrow
 * converts back. Since wchar_t has 16 bits on Windows, the conversions copy unit by unit between
 * wstring and u16string.
 */
#include "startlets/win32/win32_text.hpp"

#include "startlets/text/format.hpp"
#include "startlets/text/utf8.hpp"

namespace startlets::win32 {

std::wstring widen(std::string_view utf8) {
  const std::u16string wide = utf8ToUtf16(utf8);
  return std::wstring(wide.begin(), wide.end());
}

std::string narrow(std::wstring_view wide) {
  return utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

std::string narrowReplacing(std::wstring_view wide) {
  return utf16ToUtf8Replacing(std::u16string(wide.begin(), wide.end()));
}

std::string systemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  // Inserts are ignored because no arguments are passed to fill placeholders such as %1.
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD length = FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // Without a US English text, language 0 lets the system pick one.
  if (length == 0) {
    length =
        FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  }
  if (length == 0 || buffer == nullptr) return concat("error ", code);
  std::wstring text(buffer, length);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  return narrow(text);
}

Error systemError(std::string_view operation, std::string_view subject, DWORD code) {
  return Error{concat(operation, " ", subject, ": ", systemMessage(code))};
}

Result<std::wstring> fullPath(std::string_view operation, const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return systemError(operation, narrow(path), GetLastError());
    // Success gives the length without the terminating zero, a short buffer the size with it: a
    // 300-character path returns 301, then 300 on the second pass.
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.assign(length, L'\0');  // the length needed, terminating zero included
  }
}

}  // namespace startlets::win32
