#include "measured_run.hpp"

#include <chrono>
#include <map>

#include "launcher.hpp"
#include "startlets/win32/handle.hpp"

namespace startlets::bench {
namespace {

using Clock = std::chrono::steady_clock;
using win32::OwnedHandle;

constexpr DWORD kTerminatedExitCode = 99;

double milliseconds(const FILETIME& time) {
  const ULONGLONG ticks = (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return static_cast<double>(ticks) / 10000.0;  // 100 ns units
}

double millisecondsSince(Clock::time_point begin) {
  return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

// Adds the user and kernel time of `thread` to `measure`.
Status addThreadTimes(HANDLE thread, RunMeasure& measure) {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) {
    return Error{"GetThreadTimes: " + win32::systemMessage(GetLastError())};
  }
  measure.userMs += milliseconds(user);
  measure.kernelMs += milliseconds(kernel);
  return Ok();
}

// Follows the debuggee until it ends and sums the times of its threads into `measure`. Each
// thread is read when it reports its exit, while it still exists: under Wine the times of an
// ended thread read as zero. The threads still there when the process reports its exit are read
// then. Every exception but the loader's first breakpoint goes back to the program, as if no
// debugger were there.
Status followThreads(HANDLE process, Clock::time_point begin, DWORD limitMs, RunMeasure& measure) {
  std::map<DWORD, OwnedHandle> threads;  // by thread ID
  auto keep = [&](DWORD id, HANDLE thread) {
    HANDLE copy = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &copy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS)) {
      threads[id] = OwnedHandle(copy);
    }
  };
  bool loaderBreakpointSeen = false;
  for (bool ended = false; !ended;) {
    DEBUG_EVENT event{};
    if (!WaitForDebugEvent(&event, 200)) {
      const DWORD error = GetLastError();
      if (error != ERROR_SEM_TIMEOUT) {
        return Error{"WaitForDebugEvent: " + win32::systemMessage(error)};
      }
      if (!measure.timedOut && millisecondsSince(begin) > limitMs) {
        TerminateProcess(process, kTerminatedExitCode);
        measure.timedOut = true;
      }
      continue;
    }
    Status read = Ok();
    DWORD continueStatus = DBG_CONTINUE;
    switch (event.dwDebugEventCode) {
      case CREATE_PROCESS_DEBUG_EVENT:
        keep(event.dwThreadId, event.u.CreateProcessInfo.hThread);
        if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
        break;
      case CREATE_THREAD_DEBUG_EVENT:
        keep(event.dwThreadId, event.u.CreateThread.hThread);
        break;
      case EXIT_THREAD_DEBUG_EVENT:
        if (auto thread = threads.find(event.dwThreadId); thread != threads.end()) {
          read = addThreadTimes(thread->second.get(), measure);
          threads.erase(thread);
        }
        break;
      case LOAD_DLL_DEBUG_EVENT:
        if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
        break;
      case EXCEPTION_DEBUG_EVENT:
        if (!loaderBreakpointSeen &&
            event.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT) {
          loaderBreakpointSeen = true;
        } else {
          continueStatus = DBG_EXCEPTION_NOT_HANDLED;
        }
        break;
      case EXIT_PROCESS_DEBUG_EVENT:
        for (const auto& [id, thread] : threads) {
          if (read) read = addThreadTimes(thread.get(), measure);
        }
        ended = true;
        break;
      default:
        break;
    }
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus);
    if (!read) return read;
  }
  return Ok();
}

}  // namespace

Result<RunMeasure> measureRun(const std::string& exe, const std::string& dir, TimesSource source,
                              DWORD limitMs) {
  RunMeasure measure;
  const Clock::time_point begin = Clock::now();
  auto started = e2e::launch({exe,
                              "",
                              dir,
                              {},
                              "",
                              "",
                              source == TimesSource::threads ? DWORD{DEBUG_ONLY_THIS_PROCESS} : 0});
  if (!started) return started.error();
  const HANDLE process = started.value().process.get();
  if (source == TimesSource::threads) {
    const Status followed = followThreads(process, begin, limitMs, measure);
    if (!followed) {
      TerminateProcess(process, kTerminatedExitCode);
      return followed.error();
    }
    WaitForSingleObject(process, INFINITE);
  } else if (WaitForSingleObject(process, limitMs) == WAIT_TIMEOUT) {
    TerminateProcess(process, kTerminatedExitCode);
    WaitForSingleObject(process, INFINITE);
    measure.timedOut = true;
  }
  measure.wallMs = millisecondsSince(begin);
  GetExitCodeProcess(process, &measure.exitCode);

  if (source == TimesSource::process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) {
      return Error{"GetProcessTimes: " + win32::systemMessage(GetLastError())};
    }
    measure.userMs = milliseconds(user);
    measure.kernelMs = milliseconds(kernel);
  }
  return measure;
}

bool runningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace startlets::bench
