/*
 * Builds the surroundings of a benchmark: checked options, a work folder, a load of idle
 * processes, and readings of the system from outside the measured program. The load consists of
 * copies of the running executable: IdleProcesses::start launches it with --idle, and the copy
 * must end up in runIdle, where it stays until the destructor terminates it. A program that calls
 * start therefore has to route --idle to runIdle before it reads other arguments, as runOnBed
 * does. The free functions share no state.
 */
#include "bench_bed.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "launcher.hpp"
#include "startlets/win32/win32_text.hpp"
#include "startlets/win32/windows_api.hpp"
// The process snapshot declarations need <windows.h> first.
#include <tlhelp32.h>

namespace startlets::bench {

using win32::widen;

std::optional<long long> parseNumber(const std::string& text, long long min, long long max) {
  // Only digits pass, so a sign, a space or an empty text is refused. The limit of 12 characters
  // keeps std::stoll from throwing on overflow; it counts leading zeros too.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
      text.size() > 12) {
    return std::nullopt;
  }
  const long long value = std::stoll(text);
  if (value < min || value > max) return std::nullopt;
  return value;
}

bool parseBedOption(const std::string& name, const std::string& value, BedOptions& options) {
  // Filled inside the conditions below, which test whether a number was read, not its value:
  // "--busy 0" is accepted, while "--busy 1001" matches no branch and returns false with `options`
  // unchanged.
  std::optional<long long> number;
  if (name == "--times" && (value == "process" || value == "threads")) {
    options.times = value == "process" ? TimesSource::process : TimesSource::threads;
  } else if (name == "--wineserver-stat" && !value.empty()) {
    options.wineserverStat = value;
  } else if (name == "--clock-ticks" && (number = parseNumber(value, 1, 1000000))) {
    options.clockTicks = *number;
  } else if (name == "--busy" && (number = parseNumber(value, 0, 1000))) {
    options.busy = static_cast<int>(*number);
  } else if (name == "--busy-kind" && (value == "plain" || value == "window")) {
    options.busyKind = value;
  } else if (name == "--startlets" && !value.empty()) {
    options.startlets = value;
  } else {
    return false;
  }
  return true;
}

std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1) {
    items.push_back(text.substr(start, comma - start));
  }
  // The rest after the last comma is added even when empty: "a,,b" gives "a", "", "b", and an
  // empty text gives one empty item.
  items.push_back(text.substr(start));
  return items;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  // An even count takes the mean of the middle two: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 2.5.
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string forwardSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

BenchFolders benchFolders(const std::string& startlets, const std::string& name) {
  BenchFolders folders;
  folders.programs = e2e::programDirectory();
  folders.startlets = startlets.empty() ? folders.programs + "\\..\\..\\startlets.exe" : startlets;
  folders.work = folders.programs + "\\" + name;
  CreateDirectoryW(widen(folders.work).c_str(), nullptr);
  return folders;
}

bool waitForReady(const std::string& recordPath, int timeoutMs) {
  for (int waited = 0; waited <= timeoutMs; waited += 100) {
    // Opened anew in each round to see what was written since; a record that does not exist yet
    // just yields no lines. With a timeout of 250 the rounds are at 0, 100 and 200.
    std::ifstream record(widen(recordPath).c_str());
    for (std::string line; std::getline(record, line);) {
      if (line.rfind("ready", 0) == 0) return true;
    }
    Sleep(100);
  }
  return false;
}

double linuxProcessorMs(const std::string& statPath, long long clockTicks) {
  if (statPath.empty()) return 0;
  std::ifstream file(widen(statPath).c_str(), std::ios::binary);
  std::string line;
  std::getline(file, line);
  // The command name (field 2) is in parentheses and may hold spaces: count from its end.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  // Skips the parenthesis and the space after it, so the first field read is number 3.
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number >= 14) ticks += std::stod(field);
  }
  // At 100 units per second, 250 ticks are 2500 ms.
  return ticks * 1000.0 / static_cast<double>(clockTicks);
}

namespace {

BOOL CALLBACK countWindow(HWND, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

}  // namespace

std::pair<int, int> systemCounts() {
  int windows = 0;
  EnumWindows(countWindow, reinterpret_cast<LPARAM>(&windows));
  int processes = 0;
  win32::OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL fetched = Process32FirstW(snapshot.get(), &entry); fetched;
       fetched = Process32NextW(snapshot.get(), &entry)) {
    ++processes;
  }
  return {windows, processes};
}

int runIdle(const std::string& kind) {
  if (kind == "window") {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"bench_idle";
    RegisterClassW(&windowClass);
    // Without WS_VISIBLE the window stays hidden, yet EnumWindows still counts it.
    CreateWindowW(L"bench_idle", L"idle", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                  windowClass.hInstance, nullptr);
    for (MSG message; GetMessageW(&message, nullptr, 0, 0) > 0;) DispatchMessageW(&message);
    return 0;
  }
  Sleep(INFINITE);
  return 0;
}

IdleProcesses::~IdleProcesses() {
  for (const auto& process : processes_) TerminateProcess(process.get(), 0);
}

Status IdleProcesses::start(int count, const std::string& kind, const std::string& dir) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  for (int i = 0; i < count; ++i) {
    auto started = e2e::launch({self, "--idle " + kind, dir, {}, "", ""});
    // The processes started before a failure are already in processes_, so the destructor ends
    // them.
    if (!started) return started.error();
    WaitForInputIdle(started.value().process.get(), 10000);
    pids_.push_back(started.value().pid);
    processes_.push_back(std::move(started.value().process));
  }
  if (count > 0) Sleep(3000);  // let the system settle after the starts
  return Ok();
}

}  // namespace startlets::bench
