// Log channels: each formats a line outside its lock, then writes it whole,
// with one write per destination, under the lock, so that the lines of one
// channel never mix. Usable from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "startlets/log/colors.hpp"
#include "startlets/log/log_line.hpp"

namespace startlets {

// A destination of log lines: standard output, standard error, "main.log".
class LogSink {
 public:
  virtual ~LogSink() = default;
  // Writes all of `bytes` in one call; false when the destination refused.
  virtual bool write(std::string_view bytes) = 0;
};

// The local time of day, read when a logging call begins.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay now() = 0;
};

// Told of every line a channel writes, with the message alone (no header,
// no prefixes), on the writing thread, under the channel's lock.
class LineObserver {
 public:
  virtual ~LineObserver() = default;
  virtual void observe(std::string_view message) = 0;
};

class LogChannel {
 public:
  // `leadingPrefix` goes before the header (the error badge); `messagePrefix`
  // after it (an entry's coloured name).
  LogChannel(Clock& clock, std::string leadingPrefix, std::string messagePrefix,
             std::vector<LogSink*> sinks);

  LogChannel(const LogChannel&) = delete;
  LogChannel& operator=(const LogChannel&) = delete;

  // Writes one line. A destination that refuses the line does not keep it
  // from the others: every destination gets its chance.
  void print(std::string_view message,
             std::source_location where = std::source_location::current());

  // Replaces the destinations; only during start-up, before other threads run.
  void setSinks(std::vector<LogSink*> sinks);
  // The destinations, for a channel that writes where this one does.
  std::vector<LogSink*> sinks();
  // Sets the one observer of the channel's lines (null: none); only during
  // start-up, before other threads run.
  void setObserver(LineObserver* observer);

  // Number of lines this channel has written (the error channel's count
  // decides the exit status).
  std::uint64_t lineCount() const { return lineCount_.load(); }

 private:
  Clock& clock_;
  const std::string leadingPrefix_;
  const std::string messagePrefix_;
  std::vector<LogSink*> sinks_;
  LineObserver* observer_ = nullptr;
  std::mutex lock_;
  std::atomic<std::uint64_t> lineCount_{0};
};

// The two process-wide channels, handed to whoever logs.
struct Logs {
  LogChannel& general;  // standard output, then "main.log"
  LogChannel& error;    // "main.log", then standard error, then standard output
};

}  // namespace startlets
