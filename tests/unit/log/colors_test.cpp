// Every colour: the message colours, the error badge and the palette of the
// entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "startlets/log/colors.hpp"

namespace startlets {
namespace {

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
