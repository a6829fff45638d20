#include "startlets/log/error_tally.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace startlets::testing {
namespace {

// Lines written on a runner's thread belong to its entry; the first line
// is kept with its entry's name.
TEST(ErrorTally, LinesBelongToTheEntryOfTheirThread) {
  ErrorTally tally;
  tally.observe("Error reading the computer name: x");
  std::thread runner([&tally] {
    const std::string name = "VPN";
    const ErrorTally::EntryScope scope(name);
    tally.observe("Error starting process: gone");
  });
  runner.join();
  tally.observe("Error after the runners");
  ErrorTally::Count count = tally.count();
  EXPECT_EQ(count.lines, 3u);
  EXPECT_EQ(count.entries, (std::set<std::string>{"VPN"}));
  EXPECT_EQ(count.first, "Error reading the computer name: x");
  tally.restart();
  {
    const std::string name = "Mail";
    const ErrorTally::EntryScope scope(name);
    tally.observe("Error x");
  }
  tally.observe("Error y");
  count = tally.count();
  EXPECT_EQ(count.first, "Mail: Error x");
  EXPECT_EQ(count.entries, (std::set<std::string>{"Mail"}));
}

}  // namespace
}  // namespace startlets::testing
