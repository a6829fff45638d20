// Processor time of startlets.exe while it waits: runs it several times on each scenario and
// prints the medians of its wall time and of its processor time (user + kernel), the latter also
// as a percentage of one core over the wall time. Every scenario has one entry that adopts an
// already running window fixture:
//   baseline          nothing else;
//   baselinechildren  "children": true and "procs" naming a program that never runs;
//   waitwindow        "waitwindow": <wait> and a "windowtitle" that no window has, so the whole
//                     wait passes without a window to act on;
//   waitchildren      the same with the keys of baselinechildren;
//   watch             "watch": <wait> and the same "windowtitle";
//   watchchildren     the same with the keys of baselinechildren.
// A program that does not know the wait keys ignores them: they then take the same time.
//
// Under Wine a good part of the cost of looking at windows and processes is spent in the
// wineserver process, which plays the part of the kernel. With --wineserver-stat, the
// wineserver's processor time (from its Linux /proc/<pid>/stat, read through the Z: drive)
// is read before and after every run and added in. The wineserver also works for the other
// programs of the prefix, so its time over the same span with startlets not running (the
// "background" line, measured first) is taken off. Two columns give what the waiting part
// costs, as a percentage of one core over the time it adds to the run: the scenario's
// processor time (startlets and wineserver) minus the background over that time and minus
// "net %": the baseline's, the same entry without the wait ("baselinechildren" for the
// scenarios with "children", else "baseline");
// "plain %": the baseline's, a plain adoption (the same as "net %" without "children").
//
// With --busy N, N idle Windows processes are started in the prefix before anything is
// measured (a desktop has 150 to 300 processes) and ended at the end: copies of this program
// started with --idle, which sleep ("plain") or keep one hidden top-level window and wait for
// its messages ("window"), as tray helpers do.
//
// Usage: wait_bench [--runs N] [--wait MS] [--scenarios NAME,...] [--action ACTION]
//                   [--times process|threads] [--wineserver-stat PATH] [--clock-ticks N]
//                   [--busy N] [--busy-kind plain|window] [--startlets PATH]
//   --runs             runs of each scenario, 1..100 (default 3)
//   --wait             the waitwindow and watch length in ms (default 30000)
//   --scenarios        comma-separated names from the list above (default all, in that order;
//                      a baseline runs before the scenarios that are measured against it)
//   --action           also put "action": ACTION into every entry (default: no action)
//   --times            processor time from GetProcessTimes or from the sum of GetThreadTimes of
//                      all threads (default: threads under Wine, process elsewhere; see
//                      measured_run.hpp)
//   --wineserver-stat  the wineserver's stat file as a Windows path (Z:\proc\<pid>\stat)
//   --clock-ticks      units per second of the stat file's times (default 100)
//   --busy             idle processes to start first, 0..1000 (default 0)
//   --busy-kind        what they are (default plain)
//   --startlets        the program measured (default the startlets.exe of this build)
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench_bed.hpp"
#include "launcher.hpp"
#include "measured_run.hpp"

namespace {

using startlets::bench::forwardSlashes;
using startlets::bench::measureRun;
using startlets::bench::median;
using startlets::bench::parseNumber;
using startlets::bench::RunMeasure;
using startlets::bench::splitList;
using startlets::bench::TimesSource;
using startlets::win32::widen;

const char* const kScenarioNames[] = {"baseline", "baselinechildren", "waitwindow", "waitchildren",
                                      "watch",    "watchchildren"};
constexpr char kTargetExe[] = "wait_bench_target.exe";
constexpr char kNoSuchTitle[] = "no window is titled like this";
constexpr char kNoSuchProgram[] = "no-program-is-named-like-this.exe";
constexpr DWORD kRunLimitOverWaitMs = 60000;  // a run that takes longer is stopped

// Besides the shared ones.
struct Options : startlets::bench::BedOptions {
  int runs = 3;
  long long waitMs = 30000;
  std::vector<std::string> scenarios{std::begin(kScenarioNames), std::end(kScenarioNames)};
  std::string action;
};

bool knownScenario(const std::string& name) {
  return std::find(std::begin(kScenarioNames), std::end(kScenarioNames), name) !=
         std::end(kScenarioNames);
}

std::optional<Options> parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc) return std::nullopt;
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    std::optional<long long> number;
    if (name == "--runs" && (number = parseNumber(value, 1, 100))) {
      options.runs = static_cast<int>(*number);
    } else if (name == "--wait" && (number = parseNumber(value, 0, 3600000))) {
      options.waitMs = *number;
    } else if (name == "--scenarios") {
      options.scenarios = splitList(value);
      if (!std::all_of(options.scenarios.begin(), options.scenarios.end(), knownScenario)) {
        return std::nullopt;
      }
    } else if (name == "--action") {
      options.action = value;
    } else if (!startlets::bench::parseBedOption(name, value, options)) {
      return std::nullopt;
    }
  }
  return options;
}

bool withChildren(const std::string& scenario) {
  return scenario.find("children") != std::string::npos;
}

// The wineserver's processor time so far in milliseconds, or 0 when no stat file was given.
double wineserverMs(const Options& options) {
  return startlets::bench::linuxProcessorMs(options.wineserverStat, options.clockTicks);
}

// The configuration of one scenario: a single entry that finds the fixture running.
std::string configuration(const std::string& scenario, const Options& options,
                          const std::string& fixturePath) {
  std::string entry = R"({"name":"waiter","path":")" + forwardSlashes(fixturePath) +
                      R"(","procname":")" + kTargetExe + '"';
  if (!options.action.empty()) entry += R"(,"action":")" + options.action + '"';
  if (scenario.rfind("baseline", 0) != 0) {
    const bool watch = scenario.rfind("watch", 0) == 0;
    entry += R"(,"windowtitle":")" + std::string(kNoSuchTitle) + R"(",")" +
             (watch ? "watch" : "waitwindow") + R"(":)" + std::to_string(options.waitMs);
  }
  if (withChildren(scenario)) {
    entry += R"(,"procs":[")" + std::string(kNoSuchProgram) + R"("],"children":true)";
  }
  return R"({"entries":[)" + entry + "}]}";
}

// The benchmark on its bed: the adopted program, then each scenario's runs.
int measure(const Options& options, const startlets::bench::BenchFolders& folders) {
  const auto& [dir, startlets, work] = folders;
  auto endAll = [](HANDLE target) {
    if (target) TerminateProcess(target, 0);
  };

  // The adopted program: a copy of the window fixture under a name of its own, alive for the
  // whole benchmark.
  const std::string fixture = work + "\\" + kTargetExe;
  CopyFileW(widen(dir + "\\..\\..\\tests\\fixtures\\window_fixture.exe").c_str(),
            widen(fixture).c_str(), FALSE);
  const std::string record = work + "\\target-record.txt";
  DeleteFileW(widen(record).c_str());
  auto target = startlets::e2e::launch(
      {fixture, "--record \"" + record + "\" --lifetime 2147483647", work, {}, "", ""});
  if (!target) {
    std::fprintf(stderr, "%s\n", target.error().message.c_str());
    endAll(nullptr);
    return 1;
  }
  const HANDLE targetProcess = target.value().process.get();
  if (!startlets::bench::waitForReady(record, 30000)) {
    std::fprintf(stderr, "the window fixture did not get ready\n");
    endAll(targetProcess);
    return 1;
  }

  const auto [windowCount, processCount] = startlets::bench::systemCounts();
  std::printf(
      "%s, medians of %d runs; processor time from %s; %d idle processes (%s) started: %d "
      "processes, %d top-level windows\n",
      startlets.c_str(), options.runs,
      options.times == TimesSource::process ? "GetProcessTimes"
                                            : "the sum of GetThreadTimes of its threads",
      options.busy, options.busyKind.c_str(), processCount, windowCount);
  const bool server = !options.wineserverStat.empty();
  double backgroundPerMs = 0;  // wineserver milliseconds per millisecond without startlets
  if (server && options.waitMs > 0) {
    std::vector<double> rates;
    for (int run = 0; run < options.runs; ++run) {
      const double before = wineserverMs(options);
      Sleep(static_cast<DWORD>(options.waitMs));
      rates.push_back((wineserverMs(options) - before) / static_cast<double>(options.waitMs));
    }
    backgroundPerMs = median(rates);
    std::printf("background: the wineserver uses %.2f ms per second with startlets not running\n",
                backgroundPerMs * 1000);
  }
  std::printf("%-16s %8s %9s %9s %9s %9s %9s %8s %7s %7s %7s  %s\n", "scenario", "wait ms",
              "wall ms", "user ms", "kernel ms", "cpu ms", "server ms", "total ms", "cpu %",
              "net %", "plain %", "exit codes");
  int status = 0;
  struct Reference {
    double wallMs = 0;
    double totalMs = 0;
  };
  std::map<std::string, Reference> references;  // the baselines measured so far
  for (const std::string& scenario : options.scenarios) {
    const std::string scenarioDir = work + "\\" + scenario;
    CreateDirectoryW(widen(scenarioDir).c_str(), nullptr);
    std::ofstream(widen(scenarioDir + "\\startlets.json").c_str(), std::ios::binary)
        << configuration(scenario, options, fixture);
    const bool baseline = scenario.rfind("baseline", 0) == 0;
    const long long waitMs = baseline ? 0 : options.waitMs;
    const DWORD limitMs = static_cast<DWORD>(waitMs) + kRunLimitOverWaitMs;
    const auto own = references.find(withChildren(scenario) ? "baselinechildren" : "baseline");
    const auto plain = references.find("baseline");
    std::vector<double> wall, user, kernel, cpu, serverTime, total, percent, net, netPlain;
    // The cost of the time a run takes beyond its reference, in percent of one core.
    auto extraCost = [&](const RunMeasure& m, double totalMs, const Reference& reference,
                         std::vector<double>& into) {
      const double extraWall = m.wallMs - reference.wallMs;
      if (baseline || extraWall <= 0) return;
      into.push_back(100.0 * (totalMs - reference.totalMs - backgroundPerMs * extraWall) /
                     extraWall);
    };
    std::string exitCodes;
    for (int run = 0; run < options.runs; ++run) {
      const double serverBefore = wineserverMs(options);
      const auto measured = measureRun(startlets, scenarioDir, options.times, limitMs);
      const double serverMs = wineserverMs(options) - serverBefore;
      if (!measured) {
        std::fprintf(stderr, "%s: %s\n", scenario.c_str(), measured.error().message.c_str());
        endAll(targetProcess);
        return 1;
      }
      const RunMeasure& m = measured.value();
      wall.push_back(m.wallMs);
      user.push_back(m.userMs);
      kernel.push_back(m.kernelMs);
      cpu.push_back(m.userMs + m.kernelMs);
      serverTime.push_back(serverMs);
      total.push_back(m.userMs + m.kernelMs + serverMs);
      percent.push_back(100.0 * (m.userMs + m.kernelMs) / m.wallMs);
      if (own != references.end()) extraCost(m, total.back(), own->second, net);
      if (plain != references.end()) extraCost(m, total.back(), plain->second, netPlain);
      exitCodes += (run ? " " : "") + std::to_string(m.exitCode) + (m.timedOut ? "(stopped)" : "");
      if (m.timedOut) status = 1;
    }
    if (baseline) references[scenario] = Reference{median(wall), median(total)};
    auto percentText = [](const std::vector<double>& values) {
      char text[32] = "-";
      if (!values.empty()) std::snprintf(text, sizeof text, "%.2f", median(values));
      return std::string(text);
    };
    std::printf("%-16s %8lld %9.1f %9.1f %9.1f %9.1f %9.1f %8.1f %7.2f %7s %7s  %s\n",
                scenario.c_str(), waitMs, median(wall), median(user), median(kernel), median(cpu),
                median(serverTime), median(total), median(percent), percentText(net).c_str(),
                percentText(netPlain).c_str(), exitCodes.c_str());
    std::fflush(stdout);
  }
  endAll(targetProcess);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  return startlets::bench::runOnBed<Options>(
      argc, argv, "wait-bench",
      "usage: wait_bench [--runs N] [--wait MS] [--scenarios "
      "baseline,baselinechildren,waitwindow,waitchildren,watch,watchchildren] [--action ACTION] "
      "[--times process|threads] [--wineserver-stat PATH] [--clock-ticks N] [--busy N] "
      "[--busy-kind plain|window] [--startlets PATH]",
      parseOptions, measure);
}
