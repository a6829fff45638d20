// What the Windows benchmarks that run on a test bed of their own share: reading their
// arguments, medians, the wineserver's processor time, the idle processes of a busy system, the
// size of the system, and waiting for a window fixture to be ready.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "measured_run.hpp"
#include "startlets/result.hpp"
#include "startlets/win32/handle.hpp"

namespace startlets::bench {

// A whole argument as a decimal number in [min, max].
std::optional<long long> parseNumber(const std::string& text, long long min, long long max);

// The options that the benchmarks on a bed share.
struct BedOptions {
  // The processor time of startlets from GetProcessTimes or from the sum of GetThreadTimes of
  // its threads (see measured_run.hpp).
  TimesSource times = runningUnderWine() ? TimesSource::threads : TimesSource::process;
  std::string wineserverStat;  // the wineserver's stat file as a Windows path; empty: none
  long long clockTicks = 100;  // units per second of the stat files' times
  int busy = 0;                // idle processes to start first
  std::string busyKind = "plain";
  std::string startlets;  // the program measured; empty: the startlets.exe of this build
};

// Reads one of the shared options into `options`: --times process|threads, --wineserver-stat
// PATH, --clock-ticks N, --busy N, --busy-kind plain|window, --startlets PATH. False when `name`
// is none of them or `value` does not suit it.
bool parseBedOption(const std::string& name, const std::string& value, BedOptions& options);

// "a,b,c" as {"a", "b", "c"}.
std::vector<std::string> splitList(const std::string& text);

// The median of `values`, which must not be empty.
double median(std::vector<double> values);

// `path` with every backslash turned into a forward slash, as a JSON text may hold it.
std::string forwardSlashes(std::string path);

// Where a benchmark finds its programs and keeps its files.
struct BenchFolders {
  std::string programs;   // the folder of this program
  std::string startlets;  // the program measured
  std::string work;       // the benchmark's own folder
};
// `startlets` is the program measured, or empty for the startlets.exe of this build; the
// folder `name` under this program's is created.
BenchFolders benchFolders(const std::string& startlets, const std::string& name);

// Waits until the window fixture's record holds its `ready` line.
bool waitForReady(const std::string& recordPath, int timeoutMs);

// A Linux process's processor time so far in milliseconds (user + system of all of its threads,
// fields 14 and 15 of its /proc/<pid>/stat line, read through the Z: drive), or 0 when no stat
// file was given or it cannot be read. `clockTicks` is the stat file's units per second. The
// benchmarks read the wineserver's, which does under Wine much of what the kernel does on
// Windows.
double linuxProcessorMs(const std::string& statPath, long long clockTicks);

// The number of top-level windows and of processes on the system.
std::pair<int, int> systemCounts();

// The body of an idle process of a busy system, started as `<benchmark> --idle <kind>`: sleeps
// ("plain"), or keeps one hidden top-level window and waits for its messages ("window"), as
// tray helpers do.
int runIdle(const std::string& kind);

// `count` idle processes of `kind`, copies of this program started with --idle in `dir`; they
// are ended when this goes.
class IdleProcesses {
 public:
  IdleProcesses() = default;
  IdleProcesses(IdleProcesses&&) = default;
  IdleProcesses& operator=(IdleProcesses&&) = default;
  ~IdleProcesses();

  // Starts them, each waited for until it idles; the error says which one failed.
  Status start(int count, const std::string& kind, const std::string& dir);
  // The process IDs of those started.
  const std::vector<unsigned long>& pids() const { return pids_; }

 private:
  std::vector<win32::OwnedHandle> processes_;
  std::vector<unsigned long> pids_;
};

// The start that the benchmarks on a bed share, as their `main`: run as `--idle KIND`, this
// program is one of the idle processes (runIdle). Otherwise `parse` reads the arguments (nullopt:
// `usage` on standard error, status 2), the folder `name` is made (benchFolders) and the
// options' idle processes are started (a failure on standard error, status 1); then
// `body(options, folders)` runs, its status the program's, and the idle processes are ended.
template <class Options, class Body>
int runOnBed(int argc, char** argv, const std::string& name, const char* usage,
             std::optional<Options> (*parse)(int, char**), Body body) {
  if (argc == 3 && std::string(argv[1]) == "--idle") return runIdle(argv[2]);
  const std::optional<Options> options = parse(argc, argv);
  if (!options) {
    std::fprintf(stderr, "%s\n", usage);
    return 2;
  }
  const BenchFolders folders = benchFolders(options->startlets, name);
  IdleProcesses busy;
  if (const Status started = busy.start(options->busy, options->busyKind, folders.work); !started) {
    std::fprintf(stderr, "%s\n", started.error().message.c_str());
    return 1;
  }
  return body(*options, folders);
}

}  // namespace startlets::bench
