// The desktop's processes: the process list, a process's times, rights,
// program file and command line, starting a program, and the clock and
// sleep of the waits. Kernel and security calls only.
#include "startlets/win32/desktop_win32.hpp"

#include <cstring>
#include <vector>

#include "startlets/text/format.hpp"
#include "startlets/win32/handle.hpp"
#include "startlets/win32/win32_text.hpp"
#include "startlets/win32/windows_api.hpp"
// The process snapshot declarations need <windows.h> first.
#include <tlhelp32.h>

namespace startlets::win32 {
namespace {

static_assert(sizeof(PROCESSENTRY32W) == sizeof(ProcessEntry32W),
              "the snapshot record must mirror the platform's process entry");
static_assert(offsetof(PROCESSENTRY32W, th32ProcessID) == offsetof(ProcessEntry32W, th32ProcessID));
static_assert(offsetof(PROCESSENTRY32W, th32ParentProcessID) ==
              offsetof(ProcessEntry32W, th32ParentProcessID));
static_assert(offsetof(PROCESSENTRY32W, szExeFile) == offsetof(ProcessEntry32W, szExeFile));

IntegrityLevelError integrityError(DWORD code) {
  return IntegrityLevelError{code == ERROR_ACCESS_DENIED, systemMessage(code)};
}

// The integrity level of the process's access token: the last part of the
// token's mandatory label.
Result<std::uint32_t, IntegrityLevelError> tokenIntegrityLevel(HANDLE process) {
  HANDLE rawToken = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &rawToken)) return integrityError(GetLastError());
  OwnedHandle token(rawToken);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenIntegrityLevel, nullptr, 0, &size);
  if (size == 0) return integrityError(GetLastError());
  std::vector<unsigned char> buffer(size);
  if (!GetTokenInformation(token.get(), TokenIntegrityLevel, buffer.data(), size, &size)) {
    return integrityError(GetLastError());
  }
  const auto* label = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer.data());
  const UCHAR parts = *GetSidSubAuthorityCount(label->Label.Sid);
  if (parts == 0) return integrityError(ERROR_INVALID_SID);
  return static_cast<std::uint32_t>(*GetSidSubAuthority(label->Label.Sid, parts - 1U));
}

// A handle on the null device that a started program inherits.
OwnedHandle openNullDevice(DWORD access) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return OwnedHandle(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// ProcessCommandLineInformation of NtQueryInformationProcess: the answer is
// a counted UTF-16 string followed by its text.
constexpr int kProcessCommandLineInformation = 60;
struct CountedText {
  USHORT Length;
  USHORT MaximumLength;
  PWSTR Buffer;
};

}  // namespace

Result<std::vector<ProcessEntry32W>> Win32Desktop::processList() {
  OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) {
    return Error{concat("CreateToolhelp32Snapshot: ", systemMessage(GetLastError()))};
  }
  std::vector<ProcessEntry32W> processes;
  PROCESSENTRY32W entry;
  std::memset(&entry, 0, sizeof entry);
  entry.dwSize = sizeof(PROCESSENTRY32W);
  // Only "no more processes" ends the list: any other failed fetch, the
  // first one included, is an error rather than a list cut short, which
  // would make a running program look absent and be started twice.
  const char* call = "Process32FirstW";
  for (BOOL fetched = Process32FirstW(snapshot.get(), &entry); fetched;
       fetched = Process32NextW(snapshot.get(), &entry)) {
    ProcessEntry32W copy;
    std::memcpy(&copy, &entry, sizeof copy);
    processes.push_back(copy);
    call = "Process32NextW";
  }
  if (const DWORD failure = GetLastError(); failure != ERROR_NO_MORE_FILES) {
    return Error{concat(call, ": ", systemMessage(failure))};
  }
  return processes;
}

std::optional<std::uint64_t> Win32Desktop::processCreationTime(std::uint32_t pid) {
  OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  FILETIME created, exited, kernel, user;
  if (!process.valid() || !GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) {
    return std::nullopt;
  }
  return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

Result<std::uint32_t, IntegrityLevelError> Win32Desktop::processIntegrityLevel(std::uint32_t pid) {
  OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.valid()) return integrityError(GetLastError());
  return tokenIntegrityLevel(process.get());
}

Result<std::uint32_t, IntegrityLevelError> Win32Desktop::ownIntegrityLevel() {
  return tokenIntegrityLevel(GetCurrentProcess());
}

std::optional<std::string> Win32Desktop::processImagePath(std::uint32_t pid) {
  OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.valid()) return std::nullopt;
  std::wstring path(32768, L'\0');
  DWORD length = static_cast<DWORD>(path.size());
  if (!QueryFullProcessImageNameW(process.get(), 0, path.data(), &length)) return std::nullopt;
  path.resize(length);
  return narrow(path);
}

std::optional<std::string> Win32Desktop::processCommandLine(std::uint32_t pid) {
  if (!optionalFunctions().NtQueryInformationProcess) return std::nullopt;
  OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, FALSE, pid));
  if (!process.valid()) {
    process = OwnedHandle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  }
  if (!process.valid()) return std::nullopt;
  // Windows 8.1 and later answer with the command line itself.
  ULONG size = 0;
  optionalFunctions().NtQueryInformationProcess(process.get(), kProcessCommandLineInformation,
                                                nullptr, 0, &size);
  if (size >= sizeof(CountedText)) {
    std::vector<unsigned char> buffer(size);
    if (optionalFunctions().NtQueryInformationProcess(process.get(), kProcessCommandLineInformation,
                                                      buffer.data(), size, &size) >= 0) {
      CountedText text;
      std::memcpy(&text, buffer.data(), sizeof text);
      if (text.Buffer == nullptr) return std::string();
      return narrow(std::wstring_view(text.Buffer, text.Length / sizeof(wchar_t)));
    }
  }
  // Elsewhere (older systems, Wine) the process's own start-up parameters
  // hold it: its environment block's process parameters, found through the
  // basic information, in the 64-bit layout.
  struct BasicInformation {
    LONG ExitStatus;
    void* PebBaseAddress;
    ULONG_PTR AffinityMask, BasePriority, UniqueProcessId, InheritedFromUniqueProcessId;
  } basic{};
  constexpr std::size_t kParametersInPeb = 0x20;
  constexpr std::size_t kCommandLineInParameters = 0x70;
  if (optionalFunctions().NtQueryInformationProcess(process.get(), 0, &basic, sizeof basic,
                                                    nullptr) < 0 ||
      basic.PebBaseAddress == nullptr) {
    return std::nullopt;
  }
  auto read = [&](const void* at, void* into, std::size_t bytes) {
    SIZE_T got = 0;
    return ReadProcessMemory(process.get(), at, into, bytes, &got) && got == bytes;
  };
  const unsigned char* parameters = nullptr;
  CountedText text{};
  if (!read(static_cast<const unsigned char*>(basic.PebBaseAddress) + kParametersInPeb, &parameters,
            sizeof parameters) ||
      parameters == nullptr || !read(parameters + kCommandLineInParameters, &text, sizeof text)) {
    return std::nullopt;
  }
  std::wstring line(text.Length / sizeof(wchar_t), L'\0');
  if (!line.empty() && !read(text.Buffer, line.data(), line.size() * sizeof(wchar_t))) {
    return std::nullopt;
  }
  return narrow(line);
}

std::uint32_t Win32Desktop::currentProcessId() { return GetCurrentProcessId(); }

Result<std::uint32_t> Win32Desktop::startProcess(const ProcessLaunch& launch) {
  OwnedHandle input = openNullDevice(GENERIC_READ);
  if (!input.valid()) return systemError("open", "NUL", GetLastError());
  OwnedHandle output = openNullDevice(GENERIC_WRITE);
  if (!output.valid()) return systemError("open", "NUL", GetLastError());

  // Only the two null-device handles may be inherited, whatever else is
  // inheritable in this process at the moment (other runners start too).
  HANDLE inherited[] = {input.get(), output.get()};
  SIZE_T listSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  std::vector<unsigned char> listMemory(listSize);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listMemory.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &listSize)) {
    return systemError("CreateProcess", launch.program, GetLastError());
  }
  struct ListGuard {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ~ListGuard() { DeleteProcThreadAttributeList(list); }
  } listGuard{attributes};
  if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                 sizeof inherited, nullptr, nullptr)) {
    return systemError("CreateProcess", launch.program, GetLastError());
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.get();
  startup.StartupInfo.hStdOutput = output.get();
  startup.StartupInfo.hStdError = output.get();
  if (launch.showWindow) {
    startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = *launch.showWindow;
  }
  startup.lpAttributeList = attributes;

  // The system may not write to the block, but takes a non-const pointer.
  std::u16string environmentBlock = launch.environmentBlock;

  const std::wstring program = widen(launch.program);
  std::wstring commandLine = widen(launch.commandLine);  // CreateProcessW may write to it
  const std::wstring workdir = widen(launch.workdir);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                      CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                      reinterpret_cast<wchar_t*>(environmentBlock.data()),
                      workdir.empty() ? nullptr : workdir.c_str(), &startup.StartupInfo,
                      &started)) {
    return systemError("CreateProcess", launch.program, GetLastError());
  }
  // The program is not ours to wait for or stop.
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return static_cast<std::uint32_t>(started.dwProcessId);
}

std::int64_t Win32Desktop::steadyMilliseconds() {
  return static_cast<std::int64_t>(GetTickCount64());
}

void Win32Desktop::sleepMilliseconds(std::int64_t milliseconds) {
  // Sleep takes 32 bits and treats all ones as forever: go in day-long steps.
  constexpr std::int64_t kStep = 24LL * 60 * 60 * 1000;
  while (milliseconds > 0) {
    const std::int64_t step = milliseconds < kStep ? milliseconds : kStep;
    Sleep(static_cast<DWORD>(step));
    milliseconds -= step;
  }
}

}  // namespace startlets::win32
