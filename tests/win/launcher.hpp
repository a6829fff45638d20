// Starting a Windows program from a test or a benchmark: its command line,
// working directory, environment block and standard handles (files, or the
// null device). The one place where the tests call CreateProcessW.
#pragma once

#include <cwchar>
#include <string>
#include <vector>

#include "startlets/result.hpp"
#include "startlets/win32/handle.hpp"
#include "startlets/win32/win32_text.hpp"
#include "startlets/win32/windows_api.hpp"

namespace startlets::e2e {

// This process's environment plus `extra` ("NAME=value", appended in order,
// so repeated names stay repeated) minus the names in `removed`.
inline std::wstring environmentBlock(const std::vector<std::string>& extra,
                                     const std::vector<std::string>& removed = {}) {
  std::wstring block;
  wchar_t* current = GetEnvironmentStringsW();
  for (const wchar_t* item = current; *item; item += std::wcslen(item) + 1) {
    const std::wstring entry(item);
    bool drop = false;
    for (const std::string& name : removed) {
      const std::wstring prefix = win32::widen(name + "=");
      if (_wcsnicmp(entry.c_str(), prefix.c_str(), prefix.size()) == 0) drop = true;
    }
    if (!drop) block += entry + L'\0';
  }
  FreeEnvironmentStringsW(current);
  for (const std::string& item : extra) block += win32::widen(item) + L'\0';
  block += L'\0';
  return block;
}

// The directory that holds the running test or benchmark program.
inline std::string programDirectory() {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  std::string path = win32::narrow(std::wstring(buffer, length));
  return path.substr(0, path.find_last_of("\\/"));
}

struct Launch {
  std::string exe;
  std::string arguments;     // already quoted; the program's quoted path goes first
  std::string workdir;       // empty: this process's
  std::wstring environment;  // a whole block (environmentBlock); empty: this process's
  std::string stdoutPath;    // created or emptied; empty: the null device
  std::string stderrPath;    // likewise
  DWORD creationFlags = 0;   // besides CREATE_UNICODE_ENVIRONMENT, e.g. to debug the program
};

struct Launched {
  win32::OwnedHandle process;
  DWORD pid = 0;
};

// Starts the program; standard input is the null device. The error names
// the program and gives the system's reason.
inline Result<Launched> launch(const Launch& what) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  auto open = [&](const std::string& path, DWORD access) {
    return win32::OwnedHandle(CreateFileW(win32::widen(path.empty() ? "NUL" : path).c_str(), access,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                          path.empty() ? OPEN_EXISTING : CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
  };
  win32::OwnedHandle in = open("", GENERIC_READ);
  win32::OwnedHandle out = open(what.stdoutPath, GENERIC_WRITE);
  win32::OwnedHandle err = open(what.stderrPath, GENERIC_WRITE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.get();
  startup.hStdOutput = out.get();
  startup.hStdError = err.get();
  std::wstring commandLine = win32::widen("\"" + what.exe + "\" " + what.arguments);
  std::wstring environment = what.environment;
  const std::wstring workdir = win32::widen(what.workdir);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(win32::widen(what.exe).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                      CREATE_UNICODE_ENVIRONMENT | what.creationFlags,
                      environment.empty() ? nullptr : environment.data(),
                      workdir.empty() ? nullptr : workdir.c_str(), &startup, &info)) {
    return Error{"cannot start " + what.exe + ": " + win32::systemMessage(GetLastError())};
  }
  CloseHandle(info.hThread);
  return Launched{win32::OwnedHandle(info.hProcess), info.dwProcessId};
}

}  // namespace startlets::e2e
