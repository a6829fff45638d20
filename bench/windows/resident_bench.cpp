// What a resident instance of startlets.exe (startlets --stay) costs, with a configuration of
// --entries entries (default 20), each adopting a running copy of the window fixture of its
// own (one visible window each) and placing it with a "position" on monitor 1, a grid of
// five columns. Two parts:
//
// idle: processor time while the instance stays resident and nothing happens. Each run starts
//   an instance, waits for its "Staying resident" line (the run is then over), lets it settle
//   for a second, and then measures --idle milliseconds (default 60000) of it: its processor
//   time (user + kernel), the wineserver's over the same span (--wineserver-stat; under Wine
//   the wineserver does much of what the kernel does on Windows), and the background, the
//   wineserver's time per millisecond over a span as long with no startlets running (measured
//   before each run; the median of them is taken off). "net %" is the instance's time plus the
//   wineserver's minus the background, as a percentage of one core over the span; the instance
//   is then ended with startlets --stop. Under Wine the instance's time comes from the sum of
//   GetThreadTimes over its threads (it runs as a debuggee, see measured_run.hpp); "linux ms"
//   and "linux %" give the same from the Linux side (the /proc/<pid>/stat of the Wine
//   process, all of its threads, Wine's own included), when the process is found there.
//
// reapply: one instance, started without a debugger (a debuggee may get a heap of another
//   kind); its private memory once it is resident and again after the re-applies, read with
//   GetProcessMemoryInfo (PROCESS_MEMORY_COUNTERS_EX.PrivateUsage; PagefileUsage, which is
//   the same on Windows, while Wine 8 leaves PrivateUsage at 0 and gives the Linux RssAnon
//   there; and the working set) and,
//   under Wine, from /proc/<pid>/smaps_rollup (Private_Clean + Private_Dirty) and the RssAnon
//   of /proc/<pid>/status; the same figures of the first window fixture (a small plain Win32
//   program with two windows), and the sizes of both program files (under Wine a larger
//   program file shows as more private memory). Then --applies times: every
//   fixture window is moved away from where the run placed it, `startlets --apply` is run and
//   timed from its start to its end (it returns once the instance has put every window back),
//   and every window is checked to be back where the run placed it. "in instance ms" is the
//   re-apply itself, from the instance's main.log: from its line "startlets --apply ... asked
//   to put the windows back" to its summary line "Put back N windows ...".
//
// look: where the idle time goes under Wine, the look once a second for windows shown later.
//   It makes, from this program, the calls that one look of the instance makes on the same
//   desktop: one EnumDesktopWindows of the thread's desktop, and IsWindowVisible for every
//   top-level window not seen shown before (a window never shown is looked at again at every
//   look; the owner of a window is asked once in its life, the process list only when a window
//   of a process not judged yet shows). Each kind of call is repeated 500 times; the figures
//   are per look, in microseconds of this program's processor time and of the wineserver's.
//
// With --busy N, N idle processes are started first and ended at the end, as bench-wait does
// (bench_bed.hpp).
//
// Usage: resident_bench [--parts idle,reapply,look] [--runs N] [--idle MS] [--entries N]
//                       [--applies N] [--times process|threads] [--wineserver-stat PATH]
//                       [--clock-ticks N] [--busy N] [--busy-kind plain|window]
//                       [--startlets PATH]
//   --parts            which parts to run, in that order (default idle,reapply)
//   --runs             idle runs, 1..100 (default 3)
//   --idle             the idle span measured in each run, in ms (default 60000)
//   --entries          entries of the configuration, one fixture each, 1..100 (default 20)
//   --applies          timed --apply runs, 1..100 (default 7)
//   --times            the instance's processor time from GetProcessTimes or from the sum of
//                      GetThreadTimes of its threads (default: threads under Wine, process
//                      elsewhere; see measured_run.hpp)
//   --wineserver-stat  the wineserver's stat file as a Windows path (Z:\proc\<pid>\stat)
//   --clock-ticks      units per second of the stat files' times (default 100)
//   --busy             idle processes to start first, 0..1000 (default 0)
//   --busy-kind        what they are (default plain)
//   --startlets        the program measured (default the startlets.exe of this build)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench_bed.hpp"
#include "launcher.hpp"
#include "measured_run.hpp"
// The memory counters need <windows.h> first.
#include <psapi.h>

namespace {

using startlets::Error;
using startlets::Ok;
using startlets::Result;
using startlets::Status;
using startlets::bench::FollowedProcess;
using startlets::bench::median;
using startlets::bench::ProcessorTimes;
using startlets::bench::TimesSource;
using startlets::win32::OwnedHandle;
using startlets::win32::widen;
using Clock = std::chrono::steady_clock;

constexpr char kStayingLine[] = "Staying resident for ";
constexpr DWORD kResidentLimitMs = 120000;  // for the run before the instance stays resident
constexpr DWORD kEndLimitMs = 30000;        // for --stop and --apply
constexpr int kColumns = 5;                 // of the grid the entries place their windows in

// Besides the shared ones.
struct Options : startlets::bench::BedOptions {
  std::vector<std::string> parts{"idle", "reapply"};
  int runs = 3;
  long long idleMs = 60000;
  int entries = 20;
  int applies = 7;
};

bool knownPart(const std::string& name) {
  return name == "idle" || name == "reapply" || name == "look";
}

std::optional<Options> parseOptions(int argc, char** argv) {
  using startlets::bench::parseNumber;
  Options options;
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc) return std::nullopt;
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    std::optional<long long> number;
    if (name == "--parts") {
      options.parts = startlets::bench::splitList(value);
      if (!std::all_of(options.parts.begin(), options.parts.end(), knownPart)) return std::nullopt;
    } else if (name == "--runs" && (number = parseNumber(value, 1, 100))) {
      options.runs = static_cast<int>(*number);
    } else if (name == "--idle" && (number = parseNumber(value, 1000, 3600000))) {
      options.idleMs = *number;
    } else if (name == "--entries" && (number = parseNumber(value, 1, 100))) {
      options.entries = static_cast<int>(*number);
    } else if (name == "--applies" && (number = parseNumber(value, 1, 100))) {
      options.applies = static_cast<int>(*number);
    } else if (!startlets::bench::parseBedOption(name, value, options)) {
      return std::nullopt;
    }
  }
  return options;
}

double millisecondsSince(Clock::time_point begin) {
  return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

std::string readFile(const std::string& path) {
  std::ifstream file(widen(path).c_str(), std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// ---- the fixtures ----

// One running copy of the window fixture under a name of its own, and its visible window.
struct Fixture {
  std::string exe;
  OwnedHandle process;
  DWORD pid = 0;
  HWND window = nullptr;
};

struct WindowSearch {
  DWORD pid = 0;
  HWND found = nullptr;
};

BOOL CALLBACK findVisibleWindow(HWND window, LPARAM search) {
  auto& wanted = *reinterpret_cast<WindowSearch*>(search);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != wanted.pid || !IsWindowVisible(window)) return TRUE;
  wanted.found = window;
  return FALSE;
}

// Copies of the fixture are ended when this goes.
class Fixtures {
 public:
  ~Fixtures() {
    for (const Fixture& fixture : list_) TerminateProcess(fixture.process.get(), 0);
  }
  // Starts `count` copies in `work`, each with one visible window, and waits until each is
  // ready and its window is found.
  Status start(int count, const std::string& source, const std::string& work) {
    for (int i = 1; i <= count; ++i) {
      char number[8];
      std::snprintf(number, sizeof number, "%02d", i);
      Fixture fixture;
      fixture.exe = work + "\\resident_target_" + number + ".exe";
      if (!CopyFileW(widen(source).c_str(), widen(fixture.exe).c_str(), FALSE)) {
        return Error{"cannot copy the window fixture to " + fixture.exe};
      }
      const std::string record = work + "\\target_" + number + ".txt";
      DeleteFileW(widen(record).c_str());
      auto started =
          startlets::e2e::launch({fixture.exe,
                                  "--record \"" + record + "\" --lifetime 2147483647 --visible 1",
                                  work,
                                  {},
                                  "",
                                  ""});
      if (!started) return started.error();
      fixture.process = std::move(started.value().process);
      fixture.pid = started.value().pid;
      list_.push_back(std::move(fixture));
      if (!startlets::bench::waitForReady(record, 30000)) {
        return Error{"the window fixture " + list_.back().exe + " did not get ready"};
      }
      WindowSearch search{list_.back().pid};
      EnumWindows(findVisibleWindow, reinterpret_cast<LPARAM>(&search));
      if (!search.found) return Error{"no visible window of " + list_.back().exe};
      list_.back().window = search.found;
    }
    return Ok();
  }
  const std::vector<Fixture>& list() const { return list_; }

 private:
  std::vector<Fixture> list_;
};

// The configuration: one entry per fixture, its window placed in a cell of a grid of five
// columns on monitor 1.
std::string configuration(const std::vector<Fixture>& fixtures) {
  const int count = static_cast<int>(fixtures.size());
  const int rows = (count + kColumns - 1) / kColumns;
  const int width = 100 / kColumns;
  const int height = 100 / rows;
  std::string entries;
  for (int i = 0; i < count; ++i) {
    auto percent = [](int value) { return '"' + std::to_string(value) + "%\""; };
    entries += (i ? "," : "") + std::string(R"({"name":"entry )") + std::to_string(i + 1) +
               R"(","path":")" + startlets::bench::forwardSlashes(fixtures[i].exe) +
               R"(","procname":")" + fixtures[i].exe.substr(fixtures[i].exe.rfind('\\') + 1) +
               R"(","monitor":1,"position":[)" + percent(i % kColumns * width) + "," +
               percent(i / kColumns * height) + "," + percent(width) + "," + percent(height) + "]}";
  }
  return R"({"entries":[)" + entries + "]}";
}

// ---- the Linux side of a Wine process ----

// The /proc directory (as a Windows path) of the Linux process whose command line holds
// `needle`, when exactly one does. Wine gives its processes the Windows command line's
// arguments, without the quotes: quotes are left out of the comparison.
std::optional<std::string> linuxProcessDirectory(std::string needle) {
  std::erase(needle, '"');
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(L"Z:\\proc\\*", &found);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<std::string> matches;
  do {
    const std::wstring name = found.cFileName;
    if (name.empty() || name.find_first_not_of(L"0123456789") != std::wstring::npos) continue;
    const std::string dir = "Z:\\proc\\" + startlets::win32::narrow(name);
    std::string commandLine = readFile(dir + "\\cmdline");
    std::replace(commandLine.begin(), commandLine.end(), '\0', ' ');
    std::erase(commandLine, '"');
    if (commandLine.find(needle) != std::string::npos) matches.push_back(dir);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  if (matches.size() != 1) return std::nullopt;
  return matches.front();
}

// The value in kB of the line "<name>: <value> kB" of a /proc file, or -1.
long long procKilobytes(const std::string& text, const std::string& name) {
  const std::string lines = "\n" + text;
  const size_t at = lines.find("\n" + name + ":");
  if (at == std::string::npos) return -1;
  return std::atoll(lines.c_str() + at + name.size() + 2);
}

// `value` with `format`, or "-" when it is negative (not read).
std::string numberText(double value, const char* format) {
  char text[32] = "-";
  if (value >= 0) std::snprintf(text, sizeof text, format, value);
  return text;
}

// ---- memory ----

struct Memory {
  double privateMb = 0;        // PrivateUsage
  double pagefileMb = 0;       // PagefileUsage, the same on Windows
  double workingSetMb = 0;     // WorkingSetSize
  double linuxPrivateMb = -1;  // Private_Clean + Private_Dirty of smaps_rollup; -1: not read
  double linuxAnonMb = -1;     // RssAnon of status; -1: not read
};

Memory readMemory(HANDLE process, const std::optional<std::string>& linuxDir) {
  constexpr double kMb = 1024.0 * 1024.0;
  Memory memory;
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                           sizeof counters)) {
    memory.privateMb = static_cast<double>(counters.PrivateUsage) / kMb;
    memory.pagefileMb = static_cast<double>(counters.PagefileUsage) / kMb;
    memory.workingSetMb = static_cast<double>(counters.WorkingSetSize) / kMb;
  }
  if (linuxDir) {
    const std::string rollup = readFile(*linuxDir + "\\smaps_rollup");
    const long long clean = procKilobytes(rollup, "Private_Clean");
    const long long dirty = procKilobytes(rollup, "Private_Dirty");
    if (clean >= 0 && dirty >= 0) memory.linuxPrivateMb = static_cast<double>(clean + dirty) / 1024;
    const long long anon = procKilobytes(readFile(*linuxDir + "\\status"), "RssAnon");
    if (anon >= 0) memory.linuxAnonMb = static_cast<double>(anon) / 1024;
  }
  return memory;
}

double fileMegabytes(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  return static_cast<double>((static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) |
                             data.nFileSizeLow) /
         (1024.0 * 1024.0);
}

void printMemoryHeader() {
  std::printf("\n%-40s %8s %9s %12s %14s %11s\n", "memory in MB", "private", "pagefile",
              "working set", "linux private", "linux anon");
}

void printMemory(const char* what, const Memory& memory) {
  std::printf("%-40s %8.2f %9.2f %12.2f %14s %11s\n", what, memory.privateMb, memory.pagefileMb,
              memory.workingSetMb, numberText(memory.linuxPrivateMb, "%.2f").c_str(),
              numberText(memory.linuxAnonMb, "%.2f").c_str());
}

// ---- the resident instance ----

// A resident instance started by the benchmark with the configuration in `dir`, followed as a
// debuggee when its thread times are wanted; ended with the benchmark at the latest.
class Instance {
 public:
  static Result<Instance> start(const std::string& startlets, const std::string& dir,
                                bool followThreads) {
    Instance instance(startlets, dir);
    const startlets::e2e::Launch launch{startlets, instance.configArgument("--stay"), dir,
                                        {},        dir + "\\stay-output.txt",         ""};
    if (followThreads) {
      auto started = FollowedProcess::start(launch);
      if (!started) return started.error();
      instance.followed_.emplace(std::move(started.value()));
    } else {
      auto started = startlets::e2e::launch(launch);
      if (!started) return started.error();
      instance.plain_ = std::move(started.value().process);
    }
    return instance;
  }
  Instance(Instance&&) = default;
  ~Instance() {
    if (process() && !ended()) TerminateProcess(process(), 1);
  }

  HANDLE process() const { return followed_ ? followed_->process() : plain_.get(); }
  // Its arguments as its command line holds them.
  std::string stayArguments() const { return configArgument("--stay"); }

  const std::string& dir() const { return dir_; }
  // The line that says it stays resident, once waitUntilResident has seen it.
  const std::string& stayingLine() const { return stayingLine_; }

  // Waits until its output holds the line that says it stays resident.
  Status waitUntilResident() {
    const std::string outputPath = dir_ + "\\stay-output.txt";
    for (const Clock::time_point begin = Clock::now();
         millisecondsSince(begin) < kResidentLimitMs;) {
      const std::string output = readFile(outputPath);
      if (const size_t at = output.find(kStayingLine); at != std::string::npos) {
        const size_t end = output.find('\n', at);
        const size_t lineStart = output.rfind('\n', at);
        stayingLine_ =
            output.substr(lineStart == std::string::npos ? 0 : lineStart + 1,
                          end == std::string::npos ? std::string::npos : end - lineStart - 1);
        return Ok();
      }
      if (ended()) return Error{"startlets --stay ended before staying resident:\n" + output};
      if (Status waited = idle(100); !waited) return waited.error();
    }
    return Error{"startlets --stay did not stay resident within " +
                 std::to_string(kResidentLimitMs / 1000) + " s:\n" + readFile(outputPath)};
  }

  // Lets it be for `ms` milliseconds, serving its debug events when it is followed.
  Status idle(DWORD ms) {
    if (followed_) return followed_->serve(ms);
    WaitForSingleObject(plain_.get(), ms);
    return Ok();
  }

  bool ended() const {
    if (followed_) return followed_->ended();
    return WaitForSingleObject(plain_.get(), 0) == WAIT_OBJECT_0;
  }

  // Its processor time so far.
  Result<ProcessorTimes> times() const {
    if (followed_) return followed_->times();
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(plain_.get(), &created, &exited, &kernel, &user)) {
      return Error{"GetProcessTimes failed"};
    }
    auto ms = [](const FILETIME& time) {
      return static_cast<double>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) |
                                 time.dwLowDateTime) /
             10000.0;
    };
    return ProcessorTimes{ms(user), ms(kernel)};
  }

  // Runs `startlets <option> --config <file>` and waits for its end; its exit code and output.
  Result<std::pair<DWORD, std::string>> command(const std::string& option) {
    const std::string outputPath = dir_ + "\\command-output.txt";
    auto started = startlets::e2e::launch(
        {startlets_, configArgument(option), dir_, {}, outputPath, outputPath});
    if (!started) return started.error();
    const HANDLE process = started.value().process.get();
    for (const Clock::time_point begin = Clock::now();
         WaitForSingleObject(process, 0) == WAIT_TIMEOUT;) {
      if (millisecondsSince(begin) > kEndLimitMs) {
        TerminateProcess(process, 1);
        return Error{"startlets " + option + " did not end within " +
                     std::to_string(kEndLimitMs / 1000) + " s"};
      }
      // The instance answers the command: its debug events go on being served meanwhile.
      if (Status waited = idle(10); !waited) return waited.error();
    }
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return std::make_pair(code, readFile(outputPath));
  }

  // Ends it with startlets --stop and waits for its end.
  Status stop() {
    auto stopped = command("--stop");
    if (!stopped) return stopped.error();
    if (stopped.value().first != 0 ||
        stopped.value().second.find("Ended the resident instance") == std::string::npos) {
      return Error{"startlets --stop ended with " + std::to_string(stopped.value().first) + ": " +
                   stopped.value().second};
    }
    for (const Clock::time_point begin = Clock::now(); !ended();) {
      if (millisecondsSince(begin) > kEndLimitMs) return Error{"the instance did not end"};
      if (Status waited = idle(100); !waited) return waited.error();
    }
    return Ok();
  }

 private:
  Instance(std::string startlets, std::string dir)
      : startlets_(std::move(startlets)),
        dir_(std::move(dir)),
        configPath_(dir_ + "\\startlets.json") {}
  std::string configArgument(const std::string& option) const {
    return option + " --config \"" + configPath_ + "\"";
  }

  std::string startlets_;
  std::string dir_;
  std::string configPath_;
  std::optional<FollowedProcess> followed_;
  OwnedHandle plain_;
  std::string stayingLine_;
};

// ---- the parts ----

struct Bed {
  const Options& options;
  std::string startlets;
  std::string work;
  std::string config;  // the configuration's text
};

double serverMs(const Options& options) {
  return startlets::bench::linuxProcessorMs(options.wineserverStat, options.clockTicks);
}

// Writes the configuration into a fresh folder `name` of the bench's; returns the folder.
std::string configFolder(const Bed& bed, const std::string& name) {
  const std::string dir = bed.work + "\\" + name;
  CreateDirectoryW(widen(dir).c_str(), nullptr);
  std::ofstream(widen(dir + "\\startlets.json").c_str(), std::ios::binary) << bed.config;
  return dir;
}

// Starts an instance with the configuration in a fresh folder `name` of the bench's, waits until
// it stays resident and lets it settle for a second.
Result<Instance> startResident(const Bed& bed, const std::string& name, bool followThreads) {
  auto started = Instance::start(bed.startlets, configFolder(bed, name), followThreads);
  if (!started) return started.error();
  if (Status resident = started.value().waitUntilResident(); !resident) return resident.error();
  if (Status settled = started.value().idle(1000); !settled) return settled.error();
  return started;
}

int idlePart(const Bed& bed) {
  const Options& options = bed.options;
  const bool server = !options.wineserverStat.empty();
  std::printf("\nidle: %lld ms resident and idle after the run; processor time from %s%s\n",
              options.idleMs,
              options.times == TimesSource::process ? "GetProcessTimes"
                                                    : "the sum of GetThreadTimes of its threads",
              server ? "; the wineserver's counted, its background taken off" : "");
  std::printf("%-6s %9s %9s %9s %9s %9s %9s %7s %9s %9s\n", "run", "span ms", "user ms",
              "kernel ms", "cpu ms", "server ms", "bg ms", "net %", "linux ms", "linux %");
  struct Row {
    double span, user, kernel, server, linuxMs;  // linuxMs < 0: not read
  };
  std::vector<Row> rows;
  std::vector<double> background;  // wineserver ms per ms with no startlets running
  std::string stayingLine;
  for (int run = 0; run < options.runs; ++run) {
    if (server) {
      const double before = serverMs(options);
      Sleep(static_cast<DWORD>(options.idleMs));
      background.push_back((serverMs(options) - before) / static_cast<double>(options.idleMs));
    }
    auto started = startResident(bed, "idle-" + std::to_string(run + 1),
                                 options.times == TimesSource::threads);
    if (!started) {
      std::fprintf(stderr, "%s\n", started.error().message.c_str());
      return 1;
    }
    Instance& instance = started.value();
    stayingLine = instance.stayingLine();
    const std::optional<std::string> linuxDir = linuxProcessDirectory(instance.stayArguments());
    const std::string linuxStat = linuxDir ? *linuxDir + "\\stat" : "";
    const auto timesBefore = instance.times();
    const double serverBefore = serverMs(options);
    const double linuxBefore = startlets::bench::linuxProcessorMs(linuxStat, options.clockTicks);
    const Clock::time_point begin = Clock::now();
    const Status idled = instance.idle(static_cast<DWORD>(options.idleMs));
    const auto timesAfter = instance.times();
    const double serverAfter = serverMs(options);
    const double linuxAfter = startlets::bench::linuxProcessorMs(linuxStat, options.clockTicks);
    const double span = millisecondsSince(begin);
    if (!idled || !timesBefore || !timesAfter || instance.ended()) {
      std::fprintf(stderr, "the instance could not be measured%s\n",
                   instance.ended() ? ": it ended" : "");
      return 1;
    }
    if (Status stopped = instance.stop(); !stopped) {
      std::fprintf(stderr, "%s\n", stopped.error().message.c_str());
      return 1;
    }
    rows.push_back({span, timesAfter.value().userMs - timesBefore.value().userMs,
                    timesAfter.value().kernelMs - timesBefore.value().kernelMs,
                    serverAfter - serverBefore, linuxDir ? linuxAfter - linuxBefore : -1.0});
    const Row& row = rows.back();
    std::printf("%-6d %9.1f %9.1f %9.1f %9.1f %9.1f %9s %7s %9s %9s\n", run + 1, row.span, row.user,
                row.kernel, row.user + row.kernel, row.server, "", "",
                numberText(row.linuxMs, "%.1f").c_str(), "");
    std::fflush(stdout);
  }
  const double backgroundPerMs = background.empty() ? 0 : median(background);
  std::vector<double> span, user, kernel, cpu, serverTime, bg, net, linuxTimes, linuxNet;
  for (const Row& row : rows) {
    const double bgMs = backgroundPerMs * row.span;
    span.push_back(row.span);
    user.push_back(row.user);
    kernel.push_back(row.kernel);
    cpu.push_back(row.user + row.kernel);
    serverTime.push_back(row.server);
    bg.push_back(bgMs);
    net.push_back(100.0 * (row.user + row.kernel + row.server - bgMs) / row.span);
    if (row.linuxMs >= 0) {
      linuxTimes.push_back(row.linuxMs);
      linuxNet.push_back(100.0 * (row.linuxMs + row.server - bgMs) / row.span);
    }
  }
  auto cell = [](const std::vector<double>& values, const char* format) {
    return values.empty() ? std::string("-") : numberText(median(values), format);
  };
  std::printf("%-6s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %7.3f %9s %9s\n", "median", median(span),
              median(user), median(kernel), median(cpu), median(serverTime), median(bg),
              median(net), cell(linuxTimes, "%.1f").c_str(), cell(linuxNet, "%.3f").c_str());
  if (server) {
    std::printf("background: the wineserver uses %.3f ms per second with no startlets running\n",
                backgroundPerMs * 1000);
  }
  std::printf("the instance said: %s\n", stayingLine.c_str());
  return 0;
}

// The main.log times of the latest --apply's request and summary lines, in seconds since
// midnight, and the summary's count of windows; nullopt when either line is missing.
struct ApplyLines {
  double askedAt = 0;
  double doneAt = 0;
  int windows = -1;
};
std::optional<ApplyLines> latestApplyLines(const std::string& log) {
  auto timeOf = [](const std::string& line) {
    int hour = 0, minute = 0, second = 0, micro = 0;
    if (std::sscanf(line.c_str(), "%d:%d:%d.%d", &hour, &minute, &second, &micro) != 4) return -1.0;
    return hour * 3600.0 + minute * 60.0 + second + micro / 1e6;
  };
  std::vector<std::string> lines;
  std::istringstream text(log);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  for (size_t i = lines.size(); i-- > 0;) {
    if (lines[i].find("asked to put the windows back") == std::string::npos) continue;
    for (size_t j = i + 1; j < lines.size(); ++j) {
      const size_t at = lines[j].find("Put back ");
      if (at == std::string::npos) continue;
      ApplyLines found{timeOf(lines[i]), timeOf(lines[j]), std::atoi(lines[j].c_str() + at + 9)};
      if (found.askedAt < 0 || found.doneAt < 0) return std::nullopt;
      if (found.doneAt < found.askedAt) found.doneAt += 24 * 3600;  // past midnight
      return found;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

int reapplyPart(const Bed& bed, const std::vector<Fixture>& fixtures) {
  const Options& options = bed.options;
  auto started = startResident(bed, "reapply", false);
  if (!started) {
    std::fprintf(stderr, "%s\n", started.error().message.c_str());
    return 1;
  }
  Instance& instance = started.value();
  const std::string dir = instance.dir();
  const std::optional<std::string> linuxDir = linuxProcessDirectory(instance.stayArguments());
  // A small program's figures beside the instance's: the first window fixture.
  const Fixture& small = fixtures.front();
  const std::optional<std::string> smallDir =
      linuxProcessDirectory(small.exe.substr(small.exe.rfind('\\') + 1) + " --record");
  printMemoryHeader();
  printMemory("the instance, resident after its run", readMemory(instance.process(), linuxDir));

  // Where the run placed the windows; each re-apply must put them back there.
  std::vector<RECT> placed(fixtures.size());
  for (size_t i = 0; i < fixtures.size(); ++i) GetWindowRect(fixtures[i].window, &placed[i]);
  std::vector<double> wall, inInstance;
  std::string failures;
  std::printf("\nreapply: startlets --apply with %zu entries, each window moved away first\n",
              fixtures.size());
  std::printf("%-6s %9s %15s %9s %9s  %s\n", "apply", "wall ms", "in instance ms", "put back",
              "in place", "exit");
  for (int apply = 0; apply < options.applies; ++apply) {
    for (size_t i = 0; i < fixtures.size(); ++i) {
      const int offset = 20 + 15 * static_cast<int>(i) + apply;
      SetWindowPos(fixtures[i].window, nullptr, offset, offset, 420, 320,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      RECT now{};
      GetWindowRect(fixtures[i].window, &now);
      if (sameRect(now, placed[i])) {
        std::fprintf(stderr, "the window of %s did not move away\n", fixtures[i].exe.c_str());
        return 1;
      }
    }
    const Clock::time_point begin = Clock::now();
    auto applied = instance.command("--apply");
    const double ms = millisecondsSince(begin);
    if (!applied) {
      std::fprintf(stderr, "%s\n", applied.error().message.c_str());
      return 1;
    }
    int inPlace = 0;
    for (size_t i = 0; i < fixtures.size(); ++i) {
      RECT now{};
      GetWindowRect(fixtures[i].window, &now);
      if (sameRect(now, placed[i])) ++inPlace;
    }
    const auto lines = latestApplyLines(readFile(dir + "\\main.log"));
    const double instanceMs = lines ? (lines->doneAt - lines->askedAt) * 1000 : -1;
    wall.push_back(ms);
    if (lines) inInstance.push_back(instanceMs);
    std::printf("%-6d %9.1f %15.1f %9d %9d  %lu\n", apply + 1, ms, instanceMs,
                lines ? lines->windows : -1, inPlace,
                static_cast<unsigned long>(applied.value().first));
    std::fflush(stdout);
    if (applied.value().first != 0 || inPlace != static_cast<int>(fixtures.size()) || !lines ||
        lines->windows != static_cast<int>(fixtures.size())) {
      failures += "apply " + std::to_string(apply + 1) + ": " + applied.value().second;
    }
  }
  std::printf("%-6s %9.1f %15s\n", "median", median(wall),
              inInstance.empty() ? "-" : numberText(median(inInstance), "%.1f").c_str());

  printMemoryHeader();
  printMemory("the instance, after the re-applies", readMemory(instance.process(), linuxDir));
  printMemory("a window fixture (two windows, no more)", readMemory(small.process.get(), smallDir));
  std::printf("program files: startlets %.2f MB, the window fixture %.2f MB\n",
              fileMegabytes(bed.startlets), fileMegabytes(small.exe));
  if (Status stopped = instance.stop(); !stopped) {
    std::fprintf(stderr, "%s\n", stopped.error().message.c_str());
    return 1;
  }
  if (!failures.empty()) {
    std::fprintf(stderr, "not every window was put back:\n%s\n", failures.c_str());
    return 1;
  }
  return 0;
}

BOOL CALLBACK collectWindow(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

std::vector<HWND> topLevelWindows() {
  std::vector<HWND> windows;
  EnumDesktopWindows(GetThreadDesktop(GetCurrentThreadId()), collectWindow,
                     reinterpret_cast<LPARAM>(&windows));
  return windows;
}

int lookPart(const Bed& bed) {
  constexpr int kLooks = 500;
  const std::vector<HWND> windows = topLevelWindows();
  std::vector<HWND> hidden;
  for (const HWND window : windows) {
    if (!IsWindowVisible(window)) hidden.push_back(window);
  }
  // Microseconds per look of this thread's processor time and of the wineserver's.
  auto perLook = [&](auto look) {
    auto threadMs = [] {
      FILETIME created, exited, kernel, user;
      GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
      auto ms = [](const FILETIME& time) {
        return static_cast<double>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime) /
               10000.0;
      };
      return ms(user) + ms(kernel);
    };
    const double cpuBefore = threadMs();
    const double serverBefore = serverMs(bed.options);
    for (int i = 0; i < kLooks; ++i) look();
    return std::make_pair((threadMs() - cpuBefore) * 1000 / kLooks,
                          (serverMs(bed.options) - serverBefore) * 1000 / kLooks);
  };
  const auto listing = perLook([] { topLevelWindows(); });
  const auto visibility = perLook([&] {
    for (const HWND window : hidden) IsWindowVisible(window);
  });
  std::printf("\nlook: %zu top-level windows, %zu of them never shown; %d looks of each kind\n",
              windows.size(), hidden.size(), kLooks);
  std::printf("%-44s %12s %12s\n", "calls of one look", "cpu us", "server us");
  std::printf("%-44s %12.1f %12.1f\n", "EnumDesktopWindows, once", listing.first, listing.second);
  std::printf("%-44s %12.1f %12.1f\n",
              ("IsWindowVisible, " + std::to_string(hidden.size()) + " times").c_str(),
              visibility.first, visibility.second);
  return 0;
}

// The benchmark on its bed: the fixtures, then each part asked for.
int measure(const Options& options, const startlets::bench::BenchFolders& folders) {
  const auto& [dir, startlets, work] = folders;
  // Ended by its destructor on every way out.
  Fixtures fixtures;
  if (Status started = fixtures.start(options.entries,
                                      dir + "\\..\\..\\tests\\fixtures\\window_fixture.exe", work);
      !started) {
    std::fprintf(stderr, "%s\n", started.error().message.c_str());
    return 1;
  }
  const Bed bed{options, startlets, work, configuration(fixtures.list())};
  const auto [windowCount, processCount] = startlets::bench::systemCounts();
  std::printf(
      "%s, %d entries (one window fixture each); %d idle processes (%s) started: %d processes, "
      "%d top-level windows\n",
      startlets.c_str(), options.entries, options.busy, options.busyKind.c_str(), processCount,
      windowCount);
  for (const std::string& part : options.parts) {
    const int status = part == "idle"   ? idlePart(bed)
                       : part == "look" ? lookPart(bed)
                                        : reapplyPart(bed, fixtures.list());
    if (status != 0) return status;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return startlets::bench::runOnBed<Options>(
      argc, argv, "resident-bench",
      "usage: resident_bench [--parts idle,reapply,look] [--runs N] [--idle MS] [--entries N] "
      "[--applies N] [--times process|threads] [--wineserver-stat PATH] [--clock-ticks N] "
      "[--busy N] [--busy-kind plain|window] [--startlets PATH]",
      parseOptions, measure);
}
