// The destinations of log lines on Windows, and the local clock.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>

#include "startlets/log/log_channel.hpp"
#include "startlets/result.hpp"
#include "startlets/win32/windows_api.hpp"

namespace startlets::win32 {

// Standard output or standard error. A real console gets the line as UTF-16
// (broken UTF-8 shows as U+FFFD); a file or pipe gets the bytes unchanged.
// Escape sequences pass through; the console's mode is left as it is.
class StdHandleSink : public LogSink {
 public:
  explicit StdHandleSink(DWORD which);
  bool write(std::string_view bytes) override;

 private:
  DWORD which_;
  std::mutex lock_;  // lines of different channels share this handle
};

// "main.log": created or emptied, readable and writable by other programs
// while we run, never inherited by started programs, written through at
// once, each line appended whole at the file's end. Open for the life of
// the process. `keep` keeps what the file holds (a resident instance that
// takes over from another continues its log).
class LogFileSink : public LogSink {
 public:
  static Result<std::unique_ptr<LogFileSink>> create(const wchar_t* path, std::string_view shown,
                                                     bool keep = false);
  bool write(std::string_view bytes) override;

 private:
  explicit LogFileSink(HANDLE file) : file_(file) {}
  HANDLE file_;
  std::mutex lock_;
};

// Writes all of `bytes` to `handle` as one write; false when refused.
bool writeAll(HANDLE handle, std::string_view bytes);

class LocalClock : public Clock {
 public:
  TimeOfDay now() override;
};

}  // namespace startlets::win32
