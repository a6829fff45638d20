/*
 * Formats each message into one complete line, then hands it to the sinks in list order and the
 * bare message to the observer, under one lock that also guards replacing either.
 */
#include "startlets/log/log_channel.hpp"

#include <utility>

namespace startlets {

LogChannel::LogChannel(Clock& clock, std::string leadingPrefix, std::string messagePrefix,
                       std::vector<LogSink*> sinks)
    : clock_(clock),
      leadingPrefix_(std::move(leadingPrefix)),
      messagePrefix_(std::move(messagePrefix)),
      sinks_(std::move(sinks)) {}

void LogChannel::print(std::string_view message, std::source_location where) {
  // Read before the lock is taken, so lines of competing threads can appear slightly out of time
  // order.
  const TimeOfDay time = clock_.now();
  const std::string line =
      formatLogLine(leadingPrefix_, time, where.file_name(), where.line(), messagePrefix_, message);
  std::lock_guard<std::mutex> guard(lock_);
  for (LogSink* sink : sinks_) sink->write(line);
  // The lock is not recursive, so an observer must not print to this same channel.
  if (observer_) observer_->observe(message);
  lineCount_.fetch_add(1);
}

void LogChannel::setSinks(std::vector<LogSink*> sinks) {
  std::lock_guard<std::mutex> guard(lock_);
  sinks_ = std::move(sinks);
}

void LogChannel::setObserver(LineObserver* observer) {
  std::lock_guard<std::mutex> guard(lock_);
  observer_ = observer;
}

std::vector<LogSink*> LogChannel::sinks() {
  std::lock_guard<std::mutex> guard(lock_);
  return sinks_;
}

}  // namespace startlets
