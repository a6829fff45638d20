/*
 * Runs one program to its end and reports its wall time, processor time and exit code. For
 * TimesSource::process, measureRun waits on the process and reads its times as a whole. For
 * TimesSource::threads it starts the program as a debuggee and calls serve repeatedly; handle then
 * keeps running threads in threads_, moves the times of ended ones into endedThreads_ and sets
 * ended_ at process exit, and times adds up both. Windows delivers debug events to the thread that
 * started the debuggee, so start and serve belong on the same thread.
 */
#include "measured_run.hpp"

#include <chrono>
#include <map>

#include "launcher.hpp"
#include "startlets/win32/handle.hpp"

namespace startlets::bench {
namespace {

using Clock = std::chrono::steady_clock;
using win32::OwnedHandle;

// A program may return this value by itself, so timedOut, not the exit code, marks a run that was
// cut off.
constexpr DWORD kTerminatedExitCode = 99;

double milliseconds(const FILETIME& time) {
  // FILETIME holds one 64-bit count in two halves; 156250 units come out as 15.625 ms.
  const ULONGLONG ticks = (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return static_cast<double>(ticks) / 10000.0;  // 100 ns units
}

double millisecondsSince(Clock::time_point begin) {
  return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

// Adds the user and kernel time of `thread` to `times`.
Status addThreadTimes(HANDLE thread, ProcessorTimes& times) {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) {
    return Error{"GetThreadTimes: " + win32::systemMessage(GetLastError())};
  }
  times.userMs += milliseconds(user);
  times.kernelMs += milliseconds(kernel);
  return Ok();
}

}  // namespace

Result<FollowedProcess> FollowedProcess::start(e2e::Launch launch) {
  // Added to the caller's flags. Processes that the program starts itself are not debugged, so
  // their threads do not count.
  launch.creationFlags |= DEBUG_ONLY_THIS_PROCESS;
  auto started = e2e::launch(launch);
  if (!started) return started.error();
  return FollowedProcess(std::move(started.value().process), started.value().pid);
}

Status FollowedProcess::serve(DWORD ms) {
  const Clock::time_point begin = Clock::now();
  while (!ended_) {
    const double left = ms - millisecondsSince(begin);
    if (left <= 0) break;
    DEBUG_EVENT event{};
    // The cast cuts off fractions: with 0.4 ms left it would give a wait of 0 and a busy loop, so
    // one is added.
    if (!WaitForDebugEvent(&event, static_cast<DWORD>(left) + 1)) {
      const DWORD error = GetLastError();
      // A timeout only means that no event came; the loop then checks the time left again.
      if (error != ERROR_SEM_TIMEOUT) {
        return Error{"WaitForDebugEvent: " + win32::systemMessage(error)};
      }
      continue;
    }
    if (Status handled = handle(event); !handled) return handled;
  }
  return Ok();
}

// Each thread is read when it reports its exit, while it still exists: under Wine the times of
// an ended thread read as zero. The threads still there when the process reports its exit are
// read then.
Status FollowedProcess::handle(const DEBUG_EVENT& event) {
  // The event's thread handle belongs to the system, which closes it once the thread's exit has
  // been continued. The map therefore owns a duplicate.
  auto keep = [&](DWORD id, HANDLE thread) {
    HANDLE copy = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &copy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS)) {
      threads_[id] = OwnedHandle(copy);
    }
  };
  Status read = Ok();
  DWORD continueStatus = DBG_CONTINUE;
  switch (event.dwDebugEventCode) {
    case CREATE_PROCESS_DEBUG_EVENT:
      // The first thread is announced only here, with no CREATE_THREAD event of its own.
      keep(event.dwThreadId, event.u.CreateProcessInfo.hThread);
      // The debugger has to close the file handles that come with events, or each loaded module
      // would leave one open.
      if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
      break;
    case CREATE_THREAD_DEBUG_EVENT:
      keep(event.dwThreadId, event.u.CreateThread.hThread);
      break;
    case EXIT_THREAD_DEBUG_EVENT:
      if (auto thread = threads_.find(event.dwThreadId); thread != threads_.end()) {
        read = addThreadTimes(thread->second.get(), endedThreads_);
        // Removed once its time is in endedThreads_, or times would count it twice.
        threads_.erase(thread);
      }
      break;
    case LOAD_DLL_DEBUG_EVENT:
      if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
      break;
    case EXCEPTION_DEBUG_EVENT:
      // The loader raises one breakpoint when a debugged process starts, and that one is
      // swallowed. Later exceptions go back to the program, whose own handlers then run as they
      // would without a debugger.
      if (!loaderBreakpointSeen_ &&
          event.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT) {
        loaderBreakpointSeen_ = true;
      } else {
        continueStatus = DBG_EXCEPTION_NOT_HANDLED;
      }
      break;
    case EXIT_PROCESS_DEBUG_EVENT:
      for (const auto& [id, thread] : threads_) {
        // After a failed read the remaining threads are skipped, so the first error is the one
        // returned.
        if (read) read = addThreadTimes(thread.get(), endedThreads_);
      }
      threads_.clear();
      ended_ = true;
      break;
    default:
      break;
  }
  // Reached even after a failed read: the program's threads stay suspended until the event is
  // continued.
  ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus);
  return read;
}

Result<ProcessorTimes> FollowedProcess::times() const {
  ProcessorTimes times = endedThreads_;
  for (const auto& [id, thread] : threads_) {
    if (Status read = addThreadTimes(thread.get(), times); !read) return read.error();
  }
  return times;
}

Result<RunMeasure> measureRun(const std::string& exe, const std::string& dir, TimesSource source,
                              DWORD limitMs) {
  RunMeasure measure;
  // Taken before the launch, so wallMs includes creating the process.
  const Clock::time_point begin = Clock::now();
  const e2e::Launch launch{exe, "", dir, {}, "", ""};
  if (source == TimesSource::threads) {
    auto started = FollowedProcess::start(launch);
    if (!started) return started.error();
    FollowedProcess& followed = started.value();
    while (!followed.ended()) {
      // Short slices let the limit be checked between them; serve returns sooner when the process
      // ends.
      if (Status served = followed.serve(200); !served) {
        TerminateProcess(followed.process(), kTerminatedExitCode);
        return served.error();
      }
      // Terminates once only. The loop goes on afterwards, because the exit events must still be
      // served to collect the thread times.
      if (!measure.timedOut && !followed.ended() && millisecondsSince(begin) > limitMs) {
        TerminateProcess(followed.process(), kTerminatedExitCode);
        measure.timedOut = true;
      }
    }
    // The exit event comes before the process is fully gone; without this wait the exit code could
    // still read as STILL_ACTIVE.
    WaitForSingleObject(followed.process(), INFINITE);
    measure.wallMs = millisecondsSince(begin);
    GetExitCodeProcess(followed.process(), &measure.exitCode);
    auto times = followed.times();
    if (!times) return times.error();
    measure.userMs = times.value().userMs;
    measure.kernelMs = times.value().kernelMs;
    return measure;
  }
  auto started = e2e::launch(launch);
  if (!started) return started.error();
  const HANDLE process = started.value().process.get();
  if (WaitForSingleObject(process, limitMs) == WAIT_TIMEOUT) {
    TerminateProcess(process, kTerminatedExitCode);
    // TerminateProcess only begins the ending, so this wait makes the exit code and times final. A
    // timeout is returned as a measure, not as an error.
    WaitForSingleObject(process, INFINITE);
    measure.timedOut = true;
  }
  measure.wallMs = millisecondsSince(begin);
  GetExitCodeProcess(process, &measure.exitCode);
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) {
    return Error{"GetProcessTimes: " + win32::systemMessage(GetLastError())};
  }
  measure.userMs = milliseconds(user);
  measure.kernelMs = milliseconds(kernel);
  return measure;
}

bool runningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Wine's ntdll exports this function and the one of Windows does not.
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace startlets::bench
