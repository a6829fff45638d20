// A blocking call waited for only until a deadline: its result when it comes
// in time (at once, or while the caller waits), the caller going on when the
// deadline comes first, and a call that answers late running on its own
// inputs and freeing its own result, which nobody sees.
#include "startlets/platform/deadline_call.hpp"

#include <gtest/gtest.h>

#include <future>
#include <string>

namespace startlets::testing {
namespace {

using Clock = std::chrono::steady_clock;
// A deadline that a caller waiting it out would hang the test on.
constexpr auto kFarOff = std::chrono::hours(1);

TEST(DeadlineCall, AResultInTimeIsReturnedWithoutWaitingForTheDeadline) {
  auto result = callBefore(Clock::now() + kFarOff,
                           [input = std::string("answer")] { return input + " in time"; });
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result.value(), "answer in time");
}

TEST(DeadlineCall, AResultThatComesWhileTheCallerWaitsWakesIt) {
  std::promise<void> started;
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  // Opens the gate only once the work runs, so the caller is (or soon will
  // be) waiting when the result comes.
  std::thread opener([&started, &gate] {
    started.get_future().wait();
    gate.set_value();
  });
  auto result = callBefore(Clock::now() + kFarOff, [&started, open, input = std::string("in")] {
    started.set_value();
    open.wait();
    return input + " time";
  });
  opener.join();
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result.value(), "in time");
}

// Tells when it is destroyed, with what it holds.
struct Tracked {
  std::string text;
  std::promise<std::string>* freed;
  ~Tracked() { freed->set_value(text); }
};

TEST(DeadlineCall, TheCallerGoesOnAtTheDeadlineAndALateResultIsFreedUnseen) {
  std::promise<void> gate;
  std::promise<std::string> freed;
  auto freedText = freed.get_future();
  const auto deadline = Clock::now() + std::chrono::milliseconds(20);
  {
    // Long enough to live on the heap: were the work to read the caller's
    // copy, which is gone by the time the late work reads it, the address
    // sanitizer would say so.
    const std::string input = "the input of a lookup that answers late";
    auto result = callBefore(deadline, [open = gate.get_future().share(), input, &freed] {
      // Bounded, so that a caller that waits for the work fails the test
      // rather than hangs it.
      open.wait_for(std::chrono::seconds(10));
      return std::unique_ptr<Tracked>(new Tracked{input + ", and its answer", &freed});
    });
    EXPECT_TRUE(Clock::now() >= deadline);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "no answer in time");
  }
  gate.set_value();
  // The late result is destroyed by the thread that made it, once, intact.
  ASSERT_EQ(freedText.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(freedText.get(), "the input of a lookup that answers late, and its answer");
}

}  // namespace
}  // namespace startlets::testing
