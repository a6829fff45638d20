// Text helpers for Win32 calls: wide strings and system error messages.
#pragma once

#include <string>
#include <string_view>

#include "startlets/result.hpp"
#include "startlets/win32/windows_api.hpp"

namespace startlets::win32 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);
// For text that is only matched and shown: see utf16ToUtf8Replacing.
std::string narrowReplacing(std::wstring_view wide);

// The system's message for an error code, in US English where available,
// without the trailing line end.
std::string systemMessage(DWORD code);

// "<operation> <subject>: <system message>" for the error code.
Error systemError(std::string_view operation, std::string_view subject, DWORD code);

// `path` made absolute against the current directory and cleaned of "." and
// ".." elements; the error reads "<operation> <path>: <system message>".
Result<std::wstring> fullPath(std::string_view operation, const std::wstring& path);

}  // namespace startlets::win32
