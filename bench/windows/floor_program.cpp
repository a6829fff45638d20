// The least that any run of startlets does, as a program of its own: binds
// the windowing functions by name, takes a process list and writes four
// lines to a file ("floor.log" in the current folder). empty_run_bench
// measures an empty run of startlets.exe against it.
#include <cstdio>
#include <string>

#include "startlets/win32/handle.hpp"
#include "startlets/win32/user32_bindings.hpp"
#include "startlets/win32/windows_api.hpp"
// The process snapshot declarations need <windows.h> first.
#include <tlhelp32.h>

using startlets::win32::OwnedHandle;

int main() {
  auto functions = startlets::win32::bindWindowFunctions("user32.dll");
  if (!functions) {
    std::fprintf(stderr, "%s\n", functions.error().message.c_str());
    return 1;
  }
  OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) return 2;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  int processes = 0;
  for (BOOL fetched = Process32FirstW(snapshot.get(), &entry); fetched;
       fetched = Process32NextW(snapshot.get(), &entry)) {
    ++processes;
  }
  OwnedHandle file(CreateFileW(L"floor.log", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return 3;
  const std::string lines = "Bound the windowing functions\nTook the process list\n" +
                            std::to_string(processes) + " processes\nDone\n";
  DWORD written = 0;
  return WriteFile(file.get(), lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr) &&
                 written == lines.size()
             ? 0
             : 4;
}
