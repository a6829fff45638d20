// Runs a program to its end and measures it: wall time, and processor time in user and kernel
// mode, read either from GetProcessTimes or as the sum of GetThreadTimes over all of its threads.
//
// The thread sum exists for Wine: there, GetProcessTimes of another process stays at about what
// the process had used soon after it started, whatever it does later, while GetThreadTimes of a
// thread that still exists is right (of an ended thread it reads zero). So the program runs as a
// debuggee: the debug events hand over every thread as it starts, and stop the program when a
// thread, or the process, ends, which is when the thread's times are read.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <utility>

#include "launcher.hpp"
#include "startlets/result.hpp"
#include "startlets/win32/handle.hpp"
#include "startlets/win32/windows_api.hpp"

namespace startlets::bench {

enum class TimesSource { process, threads };

struct RunMeasure {
  double wallMs = 0;
  double userMs = 0;
  double kernelMs = 0;
  DWORD exitCode = 0;
  bool timedOut = false;  // terminated after the time limit
};

// Processor time in milliseconds.
struct ProcessorTimes {
  double userMs = 0;
  double kernelMs = 0;
};

// A program run as a debuggee, so that the times of its threads can be read at any moment, also
// while it runs on: those of the threads that have ended (read as each ended) plus those of the
// threads that still run. Its debug events must be served (serve) for it to run at all. Every
// exception but the loader's first breakpoint goes back to the program, as if no debugger were
// there. A program still running when this program ends is ended with it (the debugger).
class FollowedProcess {
 public:
  // Starts the program as `launch` says, as a debuggee of this thread.
  static Result<FollowedProcess> start(e2e::Launch launch);

  // Serves the program's debug events for `ms` milliseconds, or until it has ended.
  Status serve(DWORD ms);
  bool ended() const { return ended_; }
  // The times of its threads so far.
  Result<ProcessorTimes> times() const;
  HANDLE process() const { return process_.get(); }
  DWORD pid() const { return pid_; }

 private:
  FollowedProcess(win32::OwnedHandle process, DWORD pid)
      : process_(std::move(process)), pid_(pid) {}
  // Handles one debug event and lets the program go on.
  Status handle(const DEBUG_EVENT& event);

  win32::OwnedHandle process_;
  DWORD pid_ = 0;
  std::map<DWORD, win32::OwnedHandle> threads_;  // running, by thread ID
  ProcessorTimes endedThreads_;
  bool loaderBreakpointSeen_ = false;
  bool ended_ = false;
};

// Runs `exe` without arguments in `dir` and waits for its end; after `limitMs` it is terminated
// and the measure says so.
Result<RunMeasure> measureRun(const std::string& exe, const std::string& dir, TimesSource source,
                              DWORD limitMs);

// True when this program runs under Wine (its ntdll exports wine_get_version).
bool runningUnderWine();

}  // namespace startlets::bench
