/*
 * Counts error lines under a lock and credits each to the entry of the writing thread's innermost
 * EntryScope, which a thread-local pointer tracks.
 */
#include "startlets/log/error_tally.hpp"

namespace startlets {
namespace {

// The entry whose runner runs on this thread; null on other threads.
thread_local const std::string* threadEntry = nullptr;

}  // namespace

// Keeps the previous pointer so that nested scopes unwind in turn; only the address of the name is
// stored.
ErrorTally::EntryScope::EntryScope(const std::string& name) : outer_(threadEntry) {
  threadEntry = &name;
}

ErrorTally::EntryScope::~EntryScope() { threadEntry = outer_; }

void ErrorTally::observe(std::string_view message) {
  std::lock_guard<std::mutex> guard(lock_);
  ++count_.lines;
  if (threadEntry) count_.entries.insert(*threadEntry);
  // The count was just raised, so 1 marks the first line since the start or a restart.
  if (count_.lines == 1) {
    count_.first = threadEntry ? *threadEntry + ": " + std::string(message) : std::string(message);
  }
}

void ErrorTally::restart() {
  std::lock_guard<std::mutex> guard(lock_);
  count_ = Count{};
}

ErrorTally::Count ErrorTally::count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return count_;
}

}  // namespace startlets
