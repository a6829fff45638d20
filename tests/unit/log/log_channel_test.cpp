// The line channels: each line whole to every destination, in the same
// order, from many threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "fake_desktop.hpp"
#include "log_text.hpp"
#include "startlets/log/colors.hpp"
#include "startlets/log/log_channel.hpp"
#include "startlets/log/log_line.hpp"
#include "startlets/text/format.hpp"

namespace startlets {
namespace {

TEST(LogChannel, WritesEachLineWholeToEveryDestinationEvenAfterARefusal) {
  testing::FixedClock clock;
  testing::MemorySink refusing, file;
  refusing.refuse = true;
  LogChannel channel(clock, "", "", {&refusing, &file});
  const unsigned line = __LINE__ + 1;
  channel.print("hello");
  EXPECT_EQ(file.text(),
            "14:03:07.125043 log_channel_test.cpp:" + std::to_string(line) + ": hello\n");
  EXPECT_EQ(channel.lineCount(), 1u);
}

// A destination without a lock for whole lines, as a plain file handle is:
// it stores a line in pieces and gives the processor away between them, so
// that only the channel's lock can keep lines whole and in one order. It
// counts the writes that overlapped another one.
class PiecewiseSink : public LogSink {
 public:
  bool write(std::string_view bytes) override {
    if (writers_.fetch_add(1) != 0) overlaps_.fetch_add(1);
    constexpr std::size_t kPiece = 16;
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
      {
        std::lock_guard<std::mutex> guard(pieceLock_);  // the string's safety, not the line's
        text_.append(bytes.substr(at, kPiece));
      }
      std::this_thread::yield();
    }
    writers_.fetch_sub(1);
    return true;
  }
  std::string text() {
    std::lock_guard<std::mutex> guard(pieceLock_);
    return text_;
  }
  int overlaps() const { return overlaps_.load(); }

 private:
  std::atomic<int> writers_{0};
  std::atomic<int> overlaps_{0};
  std::mutex pieceLock_;
  std::string text_;
};

// `threads` threads each print `perThread` distinct messages on `channel`.
void printFromManyThreads(LogChannel& channel, int threads, int perThread) {
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) {
    running.emplace_back([&channel, t, perThread] {
      for (int i = 0; i < perThread; ++i) {
        channel.print(concat("thread ", t, " line ", i, " ", std::string(100, 'x')));
      }
    });
  }
  for (auto& thread : running) thread.join();
}

TEST(LogChannel, ConcurrentLinesNeverMix) {
  testing::FixedClock clock;
  PiecewiseSink sink;
  LogChannel channel(clock, "", "P: ", {&sink});
  printFromManyThreads(channel, 8, 100);
  EXPECT_EQ(sink.overlaps(), 0);
  std::set<std::string> seen;
  std::istringstream in(sink.text());
  for (std::string line; std::getline(in, line);) {
    const auto parts = testing::parseLogLine(line);
    ASSERT_TRUE(parts) << line;
    ASSERT_EQ(parts->message.rfind("P: thread ", 0), 0u) << line;
    EXPECT_EQ(parts->message.substr(parts->message.size() - 101), " " + std::string(100, 'x'));
    EXPECT_TRUE(seen.insert(parts->message).second) << "twice: " << line;
  }
  EXPECT_EQ(seen.size(), 800u);
  EXPECT_EQ(channel.lineCount(), 800u);
}

// Each destination keeps lines whole by itself here: what the channel's lock
// adds is one order of lines for all its destinations.
TEST(LogChannel, EveryDestinationGetsTheLinesInTheSameOrder) {
  testing::FixedClock clock;
  testing::MemorySink console, file;
  LogChannel channel(clock, "", "", {&console, &file});
  printFromManyThreads(channel, 8, 200);
  const std::string written = console.text();
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1600);
  EXPECT_TRUE(written == file.text()) << "the two destinations got the lines in different orders";
}

}  // namespace
}  // namespace startlets
