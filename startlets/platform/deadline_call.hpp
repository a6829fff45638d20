// A blocking call that the caller waits for only until a deadline: the call
// runs on a thread of its own, and when the deadline comes first the caller
// goes on without it. Used where a system call has no time limit of its own
// (a host name lookup waits as long as the resolver takes).
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "startlets/result.hpp"
#include "startlets/text/format.hpp"

namespace startlets {

// Runs `work` on a new thread and waits for its result until `deadline`.
// The result, or Error "no answer in time" when the deadline comes first,
// or the reason a thread could not be started. `work` must not throw.
//
// A call that runs late is abandoned, not stopped: the thread is detached,
// so that neither the caller nor the process's exit waits for it. It owns
// everything it touches: `work` is moved into it (so give it its inputs by
// value), and its result goes into state that the thread shares with the
// caller, which the last of the two to let go frees. A late result is thus
// freed (through its own destructor) when the thread ends, and never seen.
template <class Work>
Result<std::invoke_result_t<Work&>> callBefore(std::chrono::steady_clock::time_point deadline,
                                               Work work) {
  using Value = std::invoke_result_t<Work&>;
  struct Shared {
    std::mutex mutex;
    std::condition_variable finished;
    std::optional<Value> result;
  };
  auto shared = std::make_shared<Shared>();
  try {
    std::thread([shared, work = std::move(work)]() mutable {
      Value value = work();
      const std::lock_guard<std::mutex> lock(shared->mutex);
      shared->result.emplace(std::move(value));
      shared->finished.notify_one();
    }).detach();
  } catch (const std::system_error& failure) {
    return Error{concat("cannot start a thread: ", failure.what())};
  }
  std::unique_lock<std::mutex> lock(shared->mutex);
  if (!shared->finished.wait_until(lock, deadline, [&] { return shared->result.has_value(); })) {
    return Error{"no answer in time"};
  }
  return std::move(*shared->result);
}

}  // namespace startlets
