/*
 * Adds to and takes from a count under a mutex, and wakes waiting threads once it is zero or less.
 */
#include "startlets/run/completion_counter.hpp"

namespace startlets {

void CompletionCounter::add(int delta) {
  std::lock_guard<std::mutex> guard(lock_);
  count_ += delta;
  if (count_ <= 0) zero_.notify_all();
}

void CompletionCounter::done() { add(-1); }

void CompletionCounter::wait() {
  std::unique_lock<std::mutex> guard(lock_);
  zero_.wait(guard, [this] { return count_ <= 0; });
}

}  // namespace startlets
