// Counts running runners; the driver waits until it is back at zero.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace startlets {

class CompletionCounter {
 public:
  void add(int delta);
  void done();
  void wait();

 private:
  std::mutex lock_;
  std::condition_variable zero_;
  std::int64_t count_ = 0;
};

}  // namespace startlets
