#include "startlets/log/watched_sink.hpp"

#include <utility>

namespace startlets {

WatchedSink::WatchedSink(LogSink& inner, std::string name, LogSink& report)
    : inner_(inner), name_(std::move(name)), report_(report) {}

bool WatchedSink::write(std::string_view bytes) {
  if (inner_.write(bytes)) return true;
  // Only the first failure is reported: a full disk would otherwise double
  // every line on standard error.
  if (failedWrites_.fetch_add(1) == 0) {
    report_.write("Error writing " + name_ + ": a line could not be written, so " + name_ +
                  " misses it; the run's last line counts the lines it misses\n");
  }
  return false;
}

}  // namespace startlets
