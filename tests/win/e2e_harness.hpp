// End-to-end harness for the Windows build: runs the real startlets.exe in a
// scratch directory with a configuration the test writes, an environment the
// test controls and its output captured to files, then hands back standard
// output, standard error, "main.log" and the exit status. Also starts the
// fixture programs and reads their records.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "launcher.hpp"
#include "log_text.hpp"
#include "startlets/win32/handle.hpp"
#include "startlets/win32/win32_text.hpp"
#include "startlets/win32/windows_api.hpp"
// The process snapshot declarations need <windows.h> first.
#include <tlhelp32.h>

namespace startlets::e2e {

using win32::narrow;
using win32::OwnedHandle;
using win32::widen;

// The directory that holds this test program; the fixtures are in "fixtures"
// beside it.
inline std::string testDirectory() { return programDirectory(); }
// A path as the Linux side wrote it ("/work/x") on Wine's Z: drive, which
// maps the Linux root; other paths unchanged.
inline std::string windowsPath(std::string path) {
  if (path.empty() || path[0] != '/') return path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return "Z:" + path;
}
// The folder of the programs under test: STARTLETS_PROGRAM_DIR when set (so
// that the end-to-end tests can run the release's programs), else this
// build's, one level above the test program.
inline std::string programsUnderTest() {
  wchar_t buffer[4096];
  const DWORD length = GetEnvironmentVariableW(L"STARTLETS_PROGRAM_DIR", buffer, 4096);
  if (length > 0 && length < 4096) return windowsPath(narrow(std::wstring(buffer, length)));
  return testDirectory() + "\\..";
}
inline std::string startletsExe() { return programsUnderTest() + "\\startlets.exe"; }
inline std::string startletswExe() { return programsUnderTest() + "\\startletsw.exe"; }
inline std::string windowFixtureExe() { return testDirectory() + "\\fixtures\\window_fixture.exe"; }
inline std::string consoleProbeExe() { return testDirectory() + "\\fixtures\\console_probe.exe"; }
inline std::string displayModeExe() { return testDirectory() + "\\fixtures\\display_mode.exe"; }
inline std::string pressKeysExe() { return testDirectory() + "\\fixtures\\press_keys.exe"; }

inline std::string readWhole(const std::string& path) {
  std::ifstream in(widen(path).c_str(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeWhole(const std::string& path, const std::string& content) {
  std::ofstream out(widen(path).c_str(), std::ios::binary | std::ios::trunc);
  out << content;
}

inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Forward slashes: JSON strings then need no escaping of backslashes.
inline std::string forwardSlashes(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

// `text` as the fixtures' records write it: each backslash doubled.
inline std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else
      out.push_back(c);
  }
  return out;
}

// A fresh directory under the temporary directory, one per test.
class Scratch {
 public:
  Scratch() {
    static int counter = 0;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    path_ = narrow(temp) + "startlets-e2e-" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++counter) + "-" + std::to_string(GetTickCount());
    CreateDirectoryW(widen(path_).c_str(), nullptr);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
  // A copy of `exe` under a name of its own, so that its process name is
  // unique to this test.
  std::string copyOf(const std::string& exe, const std::string& name) const {
    const std::string target = *this / name;
    CopyFileW(widen(exe).c_str(), widen(target).c_str(), FALSE);
    return target;
  }

 private:
  std::string path_;
};

struct Output {
  int status = -1;
  std::string out, err, log;
  std::vector<std::string> outLines() const { return splitLines(out); }
};

// Starts `exe` with `arguments` (already quoted) in `workdir`; output to the
// given files (or the null device). Returns the process handle, or an
// invalid one after failing the test.
inline OwnedHandle startProgram(const std::string& exe, const std::string& arguments,
                                const std::string& workdir, const std::wstring& environment,
                                const std::string& outPath = "", const std::string& errPath = "",
                                DWORD* pid = nullptr) {
  auto started = launch(Launch{exe, arguments, workdir, environment, outPath, errPath});
  if (!started) {
    ADD_FAILURE() << started.error().message;
    return OwnedHandle();
  }
  if (pid) *pid = started.value().pid;
  return std::move(started.value().process);
}

// Runs `exe` with `arguments` (already quoted) in `workdir`, output to files
// in `workdir`, and waits for it (60 s at most); "main.log" is read from
// `workdir` too.
inline Output runAndCollect(const std::string& exe, const std::string& arguments,
                            const std::string& workdir, const std::vector<std::string>& extraEnv,
                            const std::vector<std::string>& removedEnv) {
  const std::string outPath = workdir + "\\stdout.txt";
  const std::string errPath = workdir + "\\stderr.txt";
  Output output;
  {
    OwnedHandle process = startProgram(exe, arguments, workdir,
                                       environmentBlock(extraEnv, removedEnv), outPath, errPath);
    if (!process.valid()) return output;
    if (WaitForSingleObject(process.get(), 60000) != WAIT_OBJECT_0) {
      TerminateProcess(process.get(), 99);
      ADD_FAILURE() << exe << " did not end within 60 s";
    }
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    output.status = static_cast<int>(code);
  }
  output.out = readWhole(outPath);
  output.err = readWhole(errPath);
  output.log = readWhole(workdir + "\\main.log");
  return output;
}

// Runs startlets.exe in `workdir` with `arguments` (already quoted).
inline Output runStartlets(const std::string& workdir,
                           const std::vector<std::string>& extraEnv = {},
                           const std::vector<std::string>& removedEnv = {},
                           const std::string& arguments = "") {
  return runAndCollect(startletsExe(), arguments, workdir, extraEnv, removedEnv);
}

// Polls a fixture's record until it holds a line starting with `prefix`.
inline bool waitForLine(const std::string& recordPath, const std::string& prefix,
                        int timeoutMs = 15000) {
  for (int waited = 0; waited <= timeoutMs; waited += 100) {
    for (const std::string& line : splitLines(readWhole(recordPath))) {
      if (line.rfind(prefix, 0) == 0) return true;
    }
    Sleep(100);
  }
  return false;
}

// The handle that a window fixture's record names for the window titled
// `title`.
inline std::string handleTitled(const std::string& record, const std::string& title) {
  for (const std::string& line : splitLines(readWhole(record))) {
    std::istringstream fields(line);
    std::string kind, handle;
    fields >> kind >> handle;
    if (kind == "title" && line.substr(kind.size() + handle.size() + 2) == title) return handle;
  }
  return "<no window titled " + title + ">";
}

// How many lines of a record are exactly `line`.
inline int recordCount(const std::string& record, const std::string& line) {
  int count = 0;
  for (const std::string& l : splitLines(readWhole(record))) count += l == line;
  return count;
}

// Posts the window fixture's marker message to `window` (a handle as its
// record writes it) and waits for the "ping" line that answers it: by then
// the fixture has handled every message sent or posted to it before, and the
// mouse and keyboard input queued for it, so its record shows whatever those
// did. False when the window is gone or no
// answer came.
inline bool pingAndWait(const std::string& record, const std::string& window,
                        int timeoutMs = 15000) {
  const std::string answer = "ping " + window;
  const int before = recordCount(record, answer);
  const auto handle = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::stoull(window)));
  if (!PostMessageW(handle, WM_APP, 0, 0)) return false;
  for (int waited = 0; waited <= timeoutMs; waited += 50) {
    if (recordCount(record, answer) > before) return true;
    Sleep(50);
  }
  return false;
}

// Polls `condition` until it holds; false when it did not within the time.
template <typename Condition>
bool waitUntil(Condition condition, int timeoutMs = 15000) {
  for (int waited = 0; waited <= timeoutMs; waited += 50) {
    if (condition()) return true;
    Sleep(50);
  }
  return false;
}

// ---- display modes (tools/wine-bed's display bed) ----
// "<width>x<height>" of the primary monitor as the system lists it now.
inline std::string primaryMonitorSize() {
  const POINT origin{0, 0};
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &info);
  return std::to_string(info.rcMonitor.right - info.rcMonitor.left) + "x" +
         std::to_string(info.rcMonitor.bottom - info.rcMonitor.top);
}

// Whether the display offers the mode "<width>x<height>".
inline bool displayModeOffered(const std::string& size) {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  for (DWORD i = 0; EnumDisplaySettingsW(nullptr, i, &mode); ++i) {
    if (std::to_string(mode.dmPelsWidth) + "x" + std::to_string(mode.dmPelsHeight) == size) {
      return true;
    }
  }
  return false;
}

// Whether this test program runs in the display bed (tools/wine-env exports
// the bed's name, and Wine passes it on).
inline bool inDisplayBed() {
  wchar_t bed[16];
  const DWORD length = GetEnvironmentVariableW(L"STARTLETS_WINE_BED", bed, 16);
  return length > 0 && length < 16 && std::wstring(bed, length) == L"display";
}

// Changes the display mode through the display_mode fixture while it lives,
// and puts back the mode it found when it ends, whatever the test did: the
// next test starts in the bed's normal mode.
class DisplayModeChange {
 public:
  DisplayModeChange() : normal_(primaryMonitorSize()) {}
  ~DisplayModeChange() {
    if (!changed_) return;
    const Output back = to(normal_);
    if (back.status != 0) ADD_FAILURE() << "the display mode was not put back: " << back.out;
  }
  DisplayModeChange(const DisplayModeChange&) = delete;
  DisplayModeChange& operator=(const DisplayModeChange&) = delete;

  // Runs display_mode; its output says what it did, status 0 when the
  // monitors then report `size`.
  Output to(const std::string& size) {
    changed_ = true;
    return runAndCollect(displayModeExe(), size, dir_.path(), {}, {});
  }
  const std::string& normal() const { return normal_; }

 private:
  Scratch dir_;
  std::string normal_;
  bool changed_ = false;
};

// The IDs of the running processes whose executable is named `exeName`
// (the file name, as the process list shows it).
inline std::vector<DWORD> processesNamed(const std::string& exeName) {
  std::vector<DWORD> found;
  OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) {
    ADD_FAILURE() << "CreateToolhelp32Snapshot failed: " << GetLastError();
    return found;
  }
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (lstrcmpiW(entry.szExeFile, widen(exeName).c_str()) == 0) {
      found.push_back(entry.th32ProcessID);
    }
  }
  return found;
}

// The names of the files and folders in `folder`, sorted.
inline std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(widen(folder + "\\*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = narrow(data.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(search, &data));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

inline std::vector<std::string> linesStartingWith(const std::string& text,
                                                  const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : splitLines(text)) {
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  }
  return found;
}

// The message of a log line: what follows "HH:MM:SS.ffffff file:line: " and,
// for an entry line, the coloured name. A line without a header is kept whole.
inline std::string messageOf(const std::string& line) {
  const auto parts = testing::parseLogLine(line);
  if (!parts) return line;
  std::string message = parts->message;
  if (message.rfind("\x1b[1;4;38;5;", 0) == 0) {
    const auto reset = message.find("\x1b[0m: ");
    if (reset != std::string::npos) message = message.substr(reset + 6);
  }
  return message;
}

inline std::vector<std::string> messages(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& line : splitLines(text)) out.push_back(messageOf(line));
  return out;
}

inline bool hasMessage(const std::string& text, const std::string& message) {
  for (const std::string& m : messages(text)) {
    if (m == message) return true;
  }
  return false;
}

using testing::kError;
using testing::kG;
using testing::kR;
using testing::kY;

}  // namespace startlets::e2e
