// The number of runners still running: the driver counts each runner it
// starts, and each runner counts itself off when it ends. Nothing waits on it
// (the driver joins the runners' threads); the runner record shows its
// address beside those of the runner's log and snapshot.
#pragma once

#include <atomic>
#include <cstdint>

namespace startlets {

class CompletionCounter {
 public:
  void add(int delta) { count_ += delta; }
  void done() { add(-1); }

 private:
  std::atomic<std::int64_t> count_ = 0;
};

}  // namespace startlets
