// Start-up cost: an empty run of startlets.exe (a configuration without
// entries: it binds the windowing functions, reads the file, takes the
// process list and writes its five progress lines to the console and to
// main.log) against the floor program (floor_program.cpp: the binding, the
// process list and four lines to a file). Runs the two in turn, N times
// each, and prints the median wall time of each and their ratio. A figure,
// never a verdict: nothing here fails on time. Measure a build without
// debug information (tools/bench-startup takes the release build's):
// under Wine a program's size shows in its start-up time.
// Usage: empty_run_bench [runs] [startlets.exe]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "launcher.hpp"
#include "measured_run.hpp"
#include "startlets/win32/win32_text.hpp"

using startlets::bench::measureRun;
using startlets::bench::RunMeasure;
using startlets::bench::TimesSource;
using startlets::win32::widen;

namespace {

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One run's wall time; ends the benchmark when the program fails, since a
// failed run measures something else.
double wallMs(const std::string& exe, const std::string& dir) {
  auto measured = measureRun(exe, dir, TimesSource::process, 60000);
  if (!measured) {
    std::fprintf(stderr, "%s: %s\n", exe.c_str(), measured.error().message.c_str());
    std::exit(1);
  }
  if (measured.value().timedOut || measured.value().exitCode != 0) {
    std::fprintf(stderr, "%s: exit status %lu%s\n", exe.c_str(), measured.value().exitCode,
                 measured.value().timedOut ? " (timed out)" : "");
    std::exit(1);
  }
  return measured.value().wallMs;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const std::string dir = startlets::e2e::programDirectory();
  const std::string startlets = argc > 2 ? argv[2] : dir + "\\..\\..\\startlets.exe";
  const std::string floor = dir + "\\floor_program.exe";
  const std::string work = dir + "\\empty-run-bench";
  CreateDirectoryW(widen(work).c_str(), nullptr);
  std::ofstream(work + "\\startlets.json", std::ios::binary) << "{\"entries\":[]}";

  // One unmeasured run of each first: the system's file caches and the
  // prefix's first-use work are then the same for every measured run.
  wallMs(floor, work);
  wallMs(startlets, work);
  std::vector<double> floorMs;
  std::vector<double> startletsMs;
  for (int i = 0; i < runs; ++i) {
    floorMs.push_back(wallMs(floor, work));
    startletsMs.push_back(wallMs(startlets, work));
  }
  // Each pair ran back to back, under the same load: the median of the
  // pairs' ratios is steadier than the ratio of the medians when other
  // programs share the machine.
  std::vector<double> pairRatios;
  for (int i = 0; i < runs; ++i) pairRatios.push_back(startletsMs[i] / floorMs[i]);
  const double floorMedian = median(floorMs);
  const double startletsMedian = median(startletsMs);
  std::printf("median wall time of %d runs each\n", runs);
  std::printf("  floor program:            %8.1f ms\n", floorMedian);
  std::printf("  empty run of startlets:   %8.1f ms  (%s)\n", startletsMedian, startlets.c_str());
  std::printf("  ratio of the medians:     %8.2fx\n", startletsMedian / floorMedian);
  std::printf("  median ratio of a pair:   %8.2fx\n", median(pairRatios));
  return 0;
}
