// Runs startlets.exe on configurations of 1, 50 and 200 enabled entries that
// all adopt one running window fixture (no launch, no delay, no action), and
// prints the wall time of each run and the peak memory of the largest.
// Usage: runner_bench [repetitions]
#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "launcher.hpp"
#include "startlets/win32/handle.hpp"
#include "startlets/win32/win32_text.hpp"
#include "startlets/win32/windows_api.hpp"
// The memory counters need <windows.h> first.
#include <psapi.h>

using startlets::win32::OwnedHandle;
using startlets::win32::widen;

namespace {

// Starts a program with its output on NUL; ends the benchmark when that fails.
OwnedHandle start(const std::string& exe, const std::string& arguments, const std::string& dir) {
  auto started = startlets::e2e::launch({exe, arguments, dir, {}, "", ""});
  if (!started) {
    std::fprintf(stderr, "%s\n", started.error().message.c_str());
    std::exit(1);
  }
  return std::move(started.value().process);
}

struct Measure {
  double seconds;
  SIZE_T peakWorkingSet;
  DWORD exitCode;
};

Measure runOnce(const std::string& startlets, const std::string& dir) {
  const auto begin = std::chrono::steady_clock::now();
  OwnedHandle process = start(startlets, "", dir);
  WaitForSingleObject(process.get(), INFINITE);
  const auto end = std::chrono::steady_clock::now();
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(process.get(), &counters, sizeof counters);
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  return {std::chrono::duration<double>(end - begin).count(), counters.PeakWorkingSetSize, code};
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string dir = startlets::e2e::programDirectory();
  const std::string startlets = dir + "\\..\\..\\startlets.exe";
  const std::string fixtureSource = dir + "\\..\\..\\tests\\fixtures\\window_fixture.exe";
  const std::string work = dir + "\\runner-bench";
  CreateDirectoryW(widen(work).c_str(), nullptr);
  const std::string fixture = work + "\\bench_target.exe";
  CopyFileW(widen(fixtureSource).c_str(), widen(fixture).c_str(), FALSE);
  const std::string record = work + "\\fixture.txt";
  DeleteFileW(widen(record).c_str());
  OwnedHandle target = start(fixture, "--record \"" + record + "\" --lifetime 600000", work);
  Sleep(2000);

  std::string jsonPath;
  for (char c : fixture) jsonPath.push_back(c == '\\' ? '/' : c);
  std::printf("entries  median wall time (of %d)  peak working set  exit\n", repetitions);
  double oneEntry = 0;
  double twoHundred = 0;
  for (int entries : {1, 50, 200}) {
    std::string json = "{\"entries\":[";
    for (int i = 0; i < entries; ++i) {
      json += (i ? "," : "") + std::string("{\"name\":\"E") + std::to_string(i) + "\",\"path\":\"" +
              jsonPath + "\",\"procname\":\"bench_target.exe\"}";
    }
    json += "]}";
    std::ofstream(widen(work + "\\startlets.json").c_str(), std::ios::binary) << json;
    std::vector<double> times;
    Measure last{};
    for (int r = 0; r < repetitions; ++r) {
      last = runOnce(startlets, work);
      times.push_back(last.seconds);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    if (entries == 1) oneEntry = median;
    if (entries == 200) twoHundred = median;
    std::printf("%7d  %10.3f s %22.1f MiB  %4lu\n", entries, median,
                last.peakWorkingSet / (1024.0 * 1024.0), last.exitCode);
  }
  TerminateProcess(target.get(), 0);
  std::printf("wall time of 200 entries / 1 entry: %.2f\n", twoHundred / oneEntry);

  // The floor under the figures above: what starting 200 empty threads one
  // after another costs on this system, without any of the program's work.
  const auto begin = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < 200; ++i) threads.emplace_back([] {});
  for (std::thread& thread : threads) thread.join();
  std::printf("starting and joining 200 empty threads here: %.3f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
  return 0;
}
