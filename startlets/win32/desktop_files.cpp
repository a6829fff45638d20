// The system's files and environment: variables, what a path names, reading
// a file, the computer's name, and shortcuts.
#include "startlets/win32/desktop_win32.hpp"

#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "startlets/launch/command_line.hpp"
#include "startlets/text/format.hpp"
#include "startlets/win32/handle.hpp"
#include "startlets/win32/shell_bindings.hpp"
#include "startlets/win32/shlwapi_bindings.hpp"
#include "startlets/win32/shortcut_win32.hpp"
#include "startlets/win32/win32_text.hpp"
#include "startlets/win32/windows_api.hpp"

namespace startlets::win32 {
namespace {

// Opens a path for attribute queries only, following symbolic links; a
// directory opens too.
OwnedHandle openForQuery(const std::string& path) {
  return OwnedHandle(CreateFileW(widen(path).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace

std::optional<std::string> Win32Desktop::getenv(const std::string& name) {
  const std::wstring wideName = widen(name);
  std::wstring value(64, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (length < value.size()) {
      value.resize(length);
      return narrow(value);
    }
    value.assign(length, L'\0');
  }
}

std::vector<std::string> Win32Desktop::environment() {
  std::vector<std::string> items;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return items;
  for (const wchar_t* item = block; *item != L'\0'; item += std::wcslen(item) + 1) {
    items.push_back(narrow(item));
  }
  FreeEnvironmentStringsW(block);
  return items;
}

FileKind Win32Desktop::fileKind(const std::string& path) {
  OwnedHandle file = openForQuery(path);
  BY_HANDLE_FILE_INFORMATION info;
  if (!file.valid() || !GetFileInformationByHandle(file.get(), &info)) return FileKind::missing;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::directory : FileKind::file;
}

bool Win32Desktop::sameFile(const std::string& a, const std::string& b) {
  OwnedHandle first = openForQuery(a);
  OwnedHandle second = openForQuery(b);
  BY_HANDLE_FILE_INFORMATION x, y;
  if (!first.valid() || !second.valid() || !GetFileInformationByHandle(first.get(), &x) ||
      !GetFileInformationByHandle(second.get(), &y)) {
    return false;
  }
  return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

Result<std::string> Win32Desktop::fullPath(const std::string& path) {
  auto full = win32::fullPath("find", widen(path));
  if (!full) return full.error();
  return narrow(full.value());
}

Status Win32Desktop::checkExists(const std::string& path) {
  OwnedHandle file = openForQuery(path);
  if (!file.valid()) return Error{systemMessage(GetLastError())};
  return Ok();
}

Result<std::string, FileError> Win32Desktop::readFile(const std::string& path) {
  // Directories open too (backup semantics), so that they can be told apart
  // from files that cannot be opened.
  OwnedHandle file(CreateFileW(widen(path).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return FileError{FileStep::open, systemMessage(GetLastError())};
  // Only a regular file is read: a device or a pipe may never end its input.
  switch (GetFileType(file.get())) {
    case FILE_TYPE_DISK:
      break;
    case FILE_TYPE_CHAR:
      return FileError{FileStep::open, "not a regular file (a device)"};
    case FILE_TYPE_PIPE:
      return FileError{FileStep::open, "not a regular file (a pipe)"};
    default:
      return FileError{FileStep::open, "not a regular file"};
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(file.get(), &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return FileError{FileStep::open, "is a directory"};
  }
  std::string content;
  LARGE_INTEGER size{};
  try {
    if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) {
      content.reserve(static_cast<std::size_t>(size.QuadPart));
    }
    char buffer[1 << 16];
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
        return FileError{FileStep::read, systemMessage(GetLastError())};
      }
      if (got == 0) break;
      content.append(buffer, got);
    }
  } catch (const std::bad_alloc&) {
    return FileError{FileStep::read, "file too large to hold in memory"};
  }
  return content;
}

Result<std::string> Win32Desktop::computerName() {
  // The host name that Settings and "hostname" show, in its full length
  // (the NetBIOS name is cut to 15 characters and upper-cased).
  DWORD size = 0;
  GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size);
  std::wstring name(size, L'\0');
  if (size == 0 || !GetComputerNameExW(ComputerNameDnsHostname, name.data(), &size)) {
    return Error{concat("GetComputerNameExW: ", systemMessage(GetLastError()))};
  }
  name.resize(size);
  return narrow(name);
}

// ---- shortcuts ----
Result<ShortcutTarget> Win32Desktop::resolveShortcut(const std::string& path) {
  return readShortcut(path);
}

}  // namespace startlets::win32

namespace startlets::win32 {
namespace {

// Opens `path` in Notepad, from the system folder: what the system offers
// for a text file whose type is associated with nothing.
Status openInNotepad(const std::wstring& path) {
  std::wstring folder(MAX_PATH, L'\0');
  const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  if (length == 0 || length >= folder.size()) {
    return Error{concat("GetSystemDirectoryW: ", systemMessage(GetLastError()))};
  }
  folder.resize(length);
  const std::string notepad = narrow(folder) + "\\notepad.exe";
  std::wstring commandLine = widen(buildCommandLine(notepad, {narrow(path)}));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(widen(notepad).c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &process)) {
    return Error{concat("no program is associated with its type, and Notepad (", notepad,
                        ") did not start: ", systemMessage(GetLastError()))};
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return Ok();
}

}  // namespace

Status Win32Desktop::openDocument(const std::string& path) {
  auto functions = shellFunctions();
  if (!functions) return functions.error();
  const ShellFunctions& shell = *functions.value();
  // An association may be a shell extension, which needs COM on this thread.
  const ComScope com(shell);
  const std::wstring file = widen(path);
  SHELLEXECUTEINFOW execute{};
  execute.cbSize = sizeof execute;
  // Returns once the program was started, and shows no dialog of its own
  // (the caller reports the failure).
  execute.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  execute.lpVerb = L"open";
  execute.lpFile = file.c_str();
  execute.nShow = SW_SHOWNORMAL;
  if (shell.ShellExecuteExW(&execute)) {
    if (execute.hProcess) CloseHandle(execute.hProcess);
    return Ok();
  }
  const DWORD code = GetLastError();
  const auto result = reinterpret_cast<INT_PTR>(execute.hInstApp);
  if (code == ERROR_NO_ASSOCIATION || result == SE_ERR_NOASSOC) return openInNotepad(file);
  return Error{systemMessage(code)};
}

}  // namespace startlets::win32

namespace startlets::win32 {

int Win32Desktop::localWeekday() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return now.wDayOfWeek;
}

PowerSource Win32Desktop::powerSource() {
  SYSTEM_POWER_STATUS status{};
  if (!GetSystemPowerStatus(&status)) return PowerSource::unknown;
  // 0: offline (the battery), 1: online, 255: the system does not know.
  if (status.ACLineStatus == 0) return PowerSource::battery;
  if (status.ACLineStatus == 1) return PowerSource::ac;
  return PowerSource::unknown;
}

}  // namespace startlets::win32

namespace startlets::win32 {

Result<std::string> Win32Desktop::associatedProgram(const std::string& key) {
  auto functions = shlwapiFunctions();
  if (!functions) return functions.error();
  const std::wstring wideKey = widen(key);
  std::wstring program(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = static_cast<DWORD>(program.size());
    // Unknown types fail rather than name the program that asks the user
    // which program to take.
    const HRESULT result = functions.value()->AssocQueryStringW(
        ASSOCF_INIT_IGNOREUNKNOWN | ASSOCF_NOTRUNCATE, ASSOCSTR_EXECUTABLE, wideKey.c_str(),
        nullptr, program.data(), &length);
    if (result == E_POINTER && length > program.size()) {
      program.resize(length);
      continue;
    }
    if (FAILED(result)) return Error{systemMessage(static_cast<DWORD>(result))};
    program.resize(length > 0 ? length - 1 : 0);  // the length counts the final zero
    return narrow(program.c_str());
  }
}

Result<std::optional<std::uint32_t>> Win32Desktop::shellOpen(const ShellOpenRequest& request) {
  auto functions = shellFunctions();
  if (!functions) return functions.error();
  const ShellFunctions& shell = *functions.value();
  // An association may be a shell extension, which needs COM on this thread.
  const ComScope com(shell);
  const std::wstring file = widen(request.file);
  const std::wstring parameters = widen(request.parameters);
  const std::wstring workdir = widen(request.workdir);
  SHELLEXECUTEINFOW execute{};
  execute.cbSize = sizeof execute;
  // The process handle, when the shell started one; returns once the
  // program was started or reached; no dialog of its own (the caller
  // reports the failure).
  execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  execute.lpVerb = nullptr;  // the default verb, as a double click takes
  execute.lpFile = file.c_str();
  execute.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  execute.lpDirectory = workdir.empty() ? nullptr : workdir.c_str();
  execute.nShow = request.showWindow ? *request.showWindow : SW_SHOWNORMAL;
  if (!shell.ShellExecuteExW(&execute)) return Error{systemMessage(GetLastError())};
  if (execute.hProcess == nullptr) return std::optional<std::uint32_t>();
  const DWORD pid = GetProcessId(execute.hProcess);
  CloseHandle(execute.hProcess);
  if (pid == 0) return std::optional<std::uint32_t>();
  return std::optional<std::uint32_t>(static_cast<std::uint32_t>(pid));
}

}  // namespace startlets::win32
