// Runs a program to its end and measures it: wall time, and processor time in user and kernel
// mode, read either from GetProcessTimes or as the sum of GetThreadTimes over all of its threads.
//
// The thread sum exists for Wine: there, GetProcessTimes of another process stays at about what
// the process had used soon after it started, whatever it does later, while GetThreadTimes of a
// thread that still exists is right (of an ended thread it reads zero). So the program runs as a
// debuggee: the debug events hand over every thread as it starts, and stop the program when a
// thread, or the process, ends, which is when the thread's times are read.
#pragma once

#include <string>

#include "startlets/result.hpp"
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

// Runs `exe` without arguments in `dir` and waits for its end; after `limitMs` it is terminated
// and the measure says so.
Result<RunMeasure> measureRun(const std::string& exe, const std::string& dir, TimesSource source,
                              DWORD limitMs);

// True when this program runs under Wine (its ntdll exports wine_get_version).
bool runningUnderWine();

}  // namespace startlets::bench
