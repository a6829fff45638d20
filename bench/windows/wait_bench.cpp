// Processor time of startlets.exe while it waits: runs it several times on each scenario and
// prints the medians of its wall time and of its processor time (user + kernel), the latter also
// as a percentage of one core over the wall time. Every scenario has one entry that adopts an
// already running window fixture:
//   baseline    nothing else;
//   waitwindow  "waitwindow": <wait> and a "windowtitle" that no window has, so the whole wait
//               passes without a window to act on;
//   watch       "watch": <wait> and the same "windowtitle".
// A program that does not know the wait keys ignores them: the three then take the same time.
//
// Usage: wait_bench [--runs N] [--wait MS] [--scenarios NAME,...] [--action ACTION]
//                   [--times process|threads]
//   --runs       runs of each scenario, 1..100 (default 3)
//   --wait       the waitwindow and watch length in ms (default 30000)
//   --scenarios  comma-separated, from baseline,waitwindow,watch (default all three)
//   --action     also put "action": ACTION into every entry (default: no action)
//   --times      processor time from GetProcessTimes or from the sum of GetThreadTimes of all
//                threads (default: threads under Wine, process elsewhere; see measured_run.hpp)
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "launcher.hpp"
#include "measured_run.hpp"

namespace {

using startlets::bench::measureRun;
using startlets::bench::RunMeasure;
using startlets::bench::TimesSource;
using startlets::win32::widen;

const char* const kScenarioNames[] = {"baseline", "waitwindow", "watch"};
constexpr char kTargetExe[] = "wait_bench_target.exe";
constexpr char kNoSuchTitle[] = "no window is titled like this";
constexpr DWORD kRunLimitOverWaitMs = 60000;  // a run that takes longer is stopped

struct Options {
  int runs = 3;
  long long waitMs = 30000;
  std::vector<std::string> scenarios{std::begin(kScenarioNames), std::end(kScenarioNames)};
  std::string action;
  TimesSource times =
      startlets::bench::runningUnderWine() ? TimesSource::threads : TimesSource::process;
};

std::optional<long long> parseNumber(const std::string& text, long long min, long long max) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
      text.size() > 12) {
    return std::nullopt;
  }
  const long long value = std::stoll(text);
  if (value < min || value > max) return std::nullopt;
  return value;
}

std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1) {
    items.push_back(text.substr(start, comma - start));
  }
  items.push_back(text.substr(start));
  return items;
}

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
    } else if (name == "--times" && (value == "process" || value == "threads")) {
      options.times = value == "process" ? TimesSource::process : TimesSource::threads;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

std::string forwardSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The configuration of one scenario: a single entry that finds the fixture running.
std::string configuration(const std::string& scenario, const Options& options,
                          const std::string& fixturePath) {
  std::string entry = R"({"name":"waiter","path":")" + forwardSlashes(fixturePath) +
                      R"(","procname":")" + kTargetExe + '"';
  if (!options.action.empty()) entry += R"(,"action":")" + options.action + '"';
  if (scenario != "baseline") {
    // Each wait scenario is named after its key.
    entry += R"(,"windowtitle":")" + std::string(kNoSuchTitle) + R"(",")" + scenario + R"(":)" +
             std::to_string(options.waitMs);
  }
  return R"({"entries":[)" + entry + "}]}";
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Waits until the fixture's record holds its `ready` line.
bool waitForReady(const std::string& recordPath, int timeoutMs) {
  for (int waited = 0; waited <= timeoutMs; waited += 100) {
    std::ifstream record(widen(recordPath).c_str());
    for (std::string line; std::getline(record, line);) {
      if (line.rfind("ready", 0) == 0) return true;
    }
    Sleep(100);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parseOptions(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: wait_bench [--runs N] [--wait MS] [--scenarios baseline,waitwindow,watch]"
                 " [--action ACTION] [--times process|threads]\n");
    return 2;
  }
  const std::string dir = startlets::e2e::programDirectory();
  const std::string startlets = dir + "\\..\\..\\startlets.exe";
  const std::string work = dir + "\\wait-bench";
  CreateDirectoryW(widen(work).c_str(), nullptr);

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
    return 1;
  }
  if (!waitForReady(record, 30000)) {
    std::fprintf(stderr, "the window fixture did not get ready\n");
    TerminateProcess(target.value().process.get(), 0);
    return 1;
  }

  std::printf("startlets.exe, medians of %d runs; processor time from %s\n", options->runs,
              options->times == TimesSource::process ? "GetProcessTimes"
                                                     : "the sum of GetThreadTimes of its threads");
  std::printf("%-10s %8s %10s %9s %9s %9s %8s  %s\n", "scenario", "wait ms", "wall ms", "user ms",
              "kernel ms", "cpu ms", "cpu %", "exit codes");
  int status = 0;
  for (const std::string& scenario : options->scenarios) {
    const std::string scenarioDir = work + "\\" + scenario;
    CreateDirectoryW(widen(scenarioDir).c_str(), nullptr);
    std::ofstream(widen(scenarioDir + "\\startlets.json").c_str(), std::ios::binary)
        << configuration(scenario, *options, fixture);
    const long long waitMs = scenario == "baseline" ? 0 : options->waitMs;
    const DWORD limitMs = static_cast<DWORD>(waitMs) + kRunLimitOverWaitMs;
    std::vector<double> wall, user, kernel, cpu, percent;
    std::string exitCodes;
    for (int run = 0; run < options->runs; ++run) {
      const auto measured = measureRun(startlets, scenarioDir, options->times, limitMs);
      if (!measured) {
        std::fprintf(stderr, "%s: %s\n", scenario.c_str(), measured.error().message.c_str());
        TerminateProcess(target.value().process.get(), 0);
        return 1;
      }
      const RunMeasure& m = measured.value();
      wall.push_back(m.wallMs);
      user.push_back(m.userMs);
      kernel.push_back(m.kernelMs);
      cpu.push_back(m.userMs + m.kernelMs);
      percent.push_back(100.0 * (m.userMs + m.kernelMs) / m.wallMs);
      exitCodes += (run ? " " : "") + std::to_string(m.exitCode) + (m.timedOut ? "(stopped)" : "");
      if (m.timedOut) status = 1;
    }
    std::printf("%-10s %8lld %10.1f %9.1f %9.1f %9.1f %8.2f  %s\n", scenario.c_str(), waitMs,
                median(wall), median(user), median(kernel), median(cpu), median(percent),
                exitCodes.c_str());
    std::fflush(stdout);
  }
  TerminateProcess(target.value().process.get(), 0);
  return status;
}
