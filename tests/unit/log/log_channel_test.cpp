// Log lines, log channels and the colours.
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

TEST(LogLine, HeaderPrefixesAndLineEnds) {
  const TimeOfDay t{4, 3, 7, 5043};
  EXPECT_EQ(formatLogLine("", t, "/src/startlets/main.cpp", 59, "", "Parsing"),
            "04:03:07.005043 main.cpp:59: Parsing\n");
  EXPECT_EQ(formatLogLine("\x1b[0;101mERROR:\x1b[0m ", t, "main.cpp", 5, "", "Bad\n"),
            "\x1b[0;101mERROR:\x1b[0m 04:03:07.005043 main.cpp:5: Bad\n");
  EXPECT_EQ(formatLogLine("", t, "a/b/startlet.cpp", 29, "\x1b[1mEd\x1b[0m: ", "two\nlines"),
            "04:03:07.005043 startlet.cpp:29: \x1b[1mEd\x1b[0m: two\nlines\n");
  EXPECT_EQ(formatLogLine("", TimeOfDay{23, 59, 59, 999999}, "x.cpp", 1, "", ""),
            "23:59:59.999999 x.cpp:1: \n");
}

// The tests' header parser reads back what the formatter writes, whatever
// the source file's name, and refuses what is not a whole header.
TEST(LogLine, TestParserReadsBackFormattedLinesAndRefusesBrokenOnes) {
  const TimeOfDay t{4, 3, 7, 5043};
  for (const char* file : {"driver.cpp", "main_win32.cpp", "Win32Desktop2.v1.cpp", "x-y.hpp"}) {
    std::string line =
        formatLogLine(kErrorPrefix, t, std::string("C:/src/") + file, 12, "", "m: x");
    line.pop_back();
    const auto parts = testing::parseLogLine(line);
    ASSERT_TRUE(parts) << line;
    EXPECT_TRUE(parts->error);
    EXPECT_EQ(parts->time, "04:03:07.005043");
    EXPECT_EQ(parts->file, file);
    EXPECT_EQ(parts->line, 12u);
    EXPECT_EQ(parts->message, "m: x");
  }
  EXPECT_EQ(testing::parseLogLine("04:03:07.005043 a.cpp:1: ")->message, "");
  for (const char* broken :
       {"", "04:03:07.005043", "4:03:07.005043 a.cpp:1: m", "04:03:07.00504 a.cpp:1: m",
        "04:03:07.005043 a.cpp: m", "04:03:07.005043 :1: m", "04:03:07.005043 a/b.cpp:1: m",
        "04:03:07.005043 a.cpp:1:m", "ess: 04:03:07.005043 a.cpp:1: m",
        "\x1b[0;101mERROR: 04:03:07.005043 a.cpp:1: m"}) {
    EXPECT_FALSE(testing::parseLogLine(broken)) << broken;
  }
  // A line written after a hole in the file starts with NUL bytes.
  EXPECT_FALSE(testing::parseLogLine(std::string(3, '\0') + "04:03:07.005043 a.cpp:1: m"));
}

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

// The one place that spells out the fixed escapes: every other test joins
// text with these constants.
TEST(Colors, MessageColoursAndErrorBadgeAreTheseEscapes) {
  EXPECT_EQ(kGreen, "\x1b[1;92m");
  EXPECT_EQ(kYellow, "\x1b[1;93m");
  EXPECT_EQ(kReset, "\x1b[0m");
  EXPECT_EQ(kErrorPrefix, "\x1b[0;101mERROR:\x1b[0m ");
}

TEST(Colors, PaletteIsExactlyTheGivenRanges) {
  std::set<int> expected;
  for (auto [a, b] : {std::pair{22, 51},
                      {57, 57},
                      {62, 65},
                      {67, 71},
                      {74, 101},
                      {103, 144},
                      {148, 152},
                      {154, 182},
                      {184, 186},
                      {190, 223},
                      {226, 230}}) {
    for (int i = a; i <= b; ++i) expected.insert(i);
  }
  EXPECT_EQ(expected.size(), 186u);
  EXPECT_EQ(std::set<int>(kPalette.begin(), kPalette.end()), expected);
  EXPECT_TRUE(std::is_sorted(kPalette.begin(), kPalette.end()));
}

TEST(Colors, ShuffledOnceEveryIndexOnceThenWraps) {
  ColorSequence sequence(12345);
  std::vector<std::string> first;
  std::set<std::string> distinct;
  for (int i = 0; i < 186; ++i) {
    first.push_back(sequence.next());
    distinct.insert(first.back());
  }
  EXPECT_EQ(distinct.size(), 186u);
  for (const std::string& color : first) {
    ASSERT_EQ(color.rfind("\x1b[1;4;38;5;", 0), 0u);
    ASSERT_EQ(color.back(), 'm');
    const int n = std::stoi(color.substr(11));
    EXPECT_TRUE(std::binary_search(kPalette.begin(), kPalette.end(), n)) << n;
  }
  for (int i = 0; i < 186; ++i) EXPECT_EQ(sequence.next(), first[i]);
  // A shuffle happened, and different seeds give different orders.
  std::vector<std::string> sorted;
  for (int n : kPalette) sorted.push_back("\x1b[1;4;38;5;" + std::to_string(n) + "m");
  EXPECT_NE(first, sorted);
  ColorSequence other(54321);
  std::vector<std::string> second;
  for (int i = 0; i < 186; ++i) second.push_back(other.next());
  EXPECT_NE(first, second);
}

TEST(Colors, FirstPositionsAreUniformEnough) {
  // Each palette entry should come first about 1/186 of the time; a biased
  // shuffle (say, swapping with any position) fails this by far.
  std::map<std::string, int> counts;
  constexpr int kRuns = 186 * 200;
  for (int seed = 0; seed < kRuns; ++seed) ++counts[ColorSequence(seed).next()];
  EXPECT_EQ(counts.size(), 186u);
  for (const auto& [color, count] : counts) {
    EXPECT_GT(count, 120) << color;
    EXPECT_LT(count, 290) << color;
  }
}

}  // namespace
}  // namespace startlets
