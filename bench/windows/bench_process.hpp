// What the Windows benchmarks share: where the benchmark program lives, and starting a program
// with its standard handles on the null device.
#pragma once

#include <string>

#include "startlets/result.hpp"
#include "startlets/win32/handle.hpp"
#include "startlets/win32/win32_text.hpp"
#include "startlets/win32/windows_api.hpp"

namespace startlets::bench {

// The directory that holds the running benchmark's executable.
inline std::string ownDirectory() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  std::string path = win32::narrow(std::wstring(buffer, length));
  return path.substr(0, path.find_last_of("\\/"));
}

struct StartedProcess {
  win32::OwnedHandle process;
  DWORD pid = 0;
};

// Starts `exe` with `arguments` (already quoted) in `dir`, standard input and output on NUL.
// `creationFlags` go to CreateProcessW as they are.
inline Result<StartedProcess> startProcess(const std::string& exe, const std::string& arguments,
                                           const std::string& dir, DWORD creationFlags = 0) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  win32::OwnedHandle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                     nullptr));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nul.get();
  std::wstring line = win32::widen("\"" + exe + "\" " + arguments);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(win32::widen(exe).c_str(), line.data(), nullptr, nullptr, TRUE, creationFlags,
                      nullptr, win32::widen(dir).c_str(), &startup, &info)) {
    return Error{"cannot start " + exe + ": " + win32::systemMessage(GetLastError())};
  }
  CloseHandle(info.hThread);
  return StartedProcess{win32::OwnedHandle(info.hProcess), info.dwProcessId};
}

}  // namespace startlets::bench
