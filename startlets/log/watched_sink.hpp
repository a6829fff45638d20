// A destination whose refused writes are not lost in silence: the first one
// is reported once on another destination ("main.log" on standard error),
// and every one is counted for the run's last line.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "startlets/log/log_channel.hpp"

namespace startlets {

class WatchedSink : public LogSink {
 public:
  // `name` is how the report names the destination ("main.log").
  WatchedSink(LogSink& inner, std::string name, LogSink& report);

  bool write(std::string_view bytes) override;

  // How many writes the destination refused.
  std::uint64_t failedWrites() const { return failedWrites_.load(); }

 private:
  LogSink& inner_;
  const std::string name_;
  LogSink& report_;
  std::atomic<std::uint64_t> failedWrites_{0};
};

}  // namespace startlets
