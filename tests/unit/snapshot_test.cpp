// The process snapshot map, name conversion and the entry colours.
#include <gtest/gtest.h>

#include <set>

#include "fake_desktop.hpp"
#include "startlets/desktop/process_snapshot.hpp"
#include "startlets/log/colors.hpp"
#include "startlets/desktop/process_map.hpp"
#include "startlets/text/utf8.hpp"
#include "startlets/desktop/window_ops.hpp"

namespace startlets {
namespace {

using testing::processEntry;

// Names are compared whole and with case, so "a.exe" finds neither "A.exe" nor a shorter form.
// Process 30 is entered before 10 and must come back first, which shows that the result is not
// sorted by ID.
TEST(ProcessMap, FindsEveryProcessOfANameExactlyInListOrder) {
  ProcessMap map;
  EXPECT_EQ(map.findByName("a.exe"), nullptr);
  map.add(processEntry(4, 0, u"System"));
  map.add(processEntry(30, 4, u"a.exe"));
  map.add(processEntry(20, 4, u"A.exe"));
  map.add(processEntry(10, 30, u"a.exe"));
  const ProcessMap::NodeList* nodes = map.findByName("a.exe");
  // A name that is not found gives a null pointer rather than an empty list, so callers must test
  // before they dereference.
  ASSERT_NE(nodes, nullptr);
  ASSERT_EQ(nodes->size(), 2u);
  EXPECT_EQ((*nodes)[0]->Proc.th32ProcessID, 30u);
  EXPECT_EQ((*nodes)[1]->Proc.th32ProcessID, 10u);
  EXPECT_EQ(map.findByName("a"), nullptr);
  EXPECT_EQ(map.findByName(""), nullptr);
  map.add(processEntry(9, 0, u""));        // a process that reports no name
  EXPECT_EQ(map.findByName(""), nullptr);  // the empty name never matches
  EXPECT_EQ(map.findByName("A.exe")->size(), 1u);
  // Children are linked under parents entered before them.
  ASSERT_TRUE(map.Map->at(30)->Children);
  EXPECT_EQ(map.Map->at(30)->Children->count(10), 1u);
  // Processes 30 and 20 are direct children of 4; process 10 hangs under 30 and is not counted
  // here.
  EXPECT_EQ(map.Map->at(4)->Children->size(), 2u);
}

// The ID map and the name index can disagree: after the second add, ID 8 still leads to first.exe,
// yet second.exe is found by name.
TEST(ProcessMap, RepeatedIdKeepsFirstNodeButIndexesBoth) {
  ProcessMap map;
  map.add(processEntry(8, 0, u"first.exe"));
  map.add(processEntry(8, 0, u"second.exe"));
  EXPECT_EQ(map.Map->at(8)->Name, "first.exe");
  EXPECT_NE(map.findByName("second.exe"), nullptr);
}

TEST(ExeName, ConvertsUtf16KeepingUnpairedSurrogates) {
  ProcessEntry32W entry = processEntry(1, 0, u"caf\u00e9\U0001F600.exe");
  EXPECT_EQ(exeNameToUtf8(entry.szExeFile), "caf\xc3\xa9\xf0\x9f\x98\x80.exe");
  // A high and a low surrogate, each without its partner. Both are written as three bytes of their
  // own, which strict UTF-8 forbids, so names that differ only in such units stay different.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
  entry = processEntry(1, 0, lone);
  // The literal is split because the b after \x80 would otherwise be read as another hex digit of
  // the escape.
  EXPECT_EQ(exeNameToUtf8(entry.szExeFile),
            "a\xed\xa0\x80"
            "b\xed\xb0\x80");
  // No terminator: all 260 units count.
  std::fill(std::begin(entry.szExeFile), std::end(entry.szExeFile), u'x');
  EXPECT_EQ(exeNameToUtf8(entry.szExeFile), std::string(260, 'x'));
}

TEST(Utf8ToUtf16, EachBadByteBecomesOneReplacement) {
  EXPECT_EQ(utf8ToUtf16("a\xc3\xa9\xf0\x9f\x98\x80"), u"a\u00e9\U0001F600");
  // A three-byte sequence cut short after two bytes gives two replacements, one for each byte and
  // not one for the sequence.
  EXPECT_EQ(utf8ToUtf16("\xe2\x82"), u"\uFFFD\uFFFD");
  // These are the bytes exeNameToUtf8 writes for a lone surrogate; they are refused here, so such
  // a name does not survive the way there and back.
  EXPECT_EQ(utf8ToUtf16("\xed\xa0\x80"), u"\uFFFD\uFFFD\uFFFD");
  // An overlong form of zero and a byte that UTF-8 never uses; the x between them comes through,
  // so decoding resumes right after a bad byte.
  EXPECT_EQ(utf8ToUtf16("\xc0\x80x\xff"), u"\uFFFD\uFFFDx\uFFFD");
  EXPECT_EQ(utf8ToUtf16("\x1b[0m"), u"\x1b[0m");
}

TEST(BuildProcessMap, TakesEveryProcessWithoutACap) {
  testing::FakeDesktop desktop;
  // The last process has a name of its own, so finding it shows that the list was read to its end;
  // the other 699 share one name.
  for (std::uint32_t pid = 1; pid <= 700; ++pid) {
    desktop.processes.push_back(processEntry(pid * 4, 0, pid == 700 ? u"last.exe" : u"p.exe"));
  }
  auto map = BuildProcessMap(desktop);
  ASSERT_TRUE(map.ok());
  EXPECT_EQ(map.value().findByName("p.exe")->size(), 699u);
  EXPECT_NE(map.value().findByName("last.exe"), nullptr);
  // A failed snapshot must come back as an error, not as an empty map, which would look like a
  // desktop with nothing running.
  desktop.snapshotFails = true;
  EXPECT_FALSE(BuildProcessMap(desktop).ok());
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
  // Only the first element spells out std::pair, since the type of the list cannot be deduced from
  // bare braces.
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
  // The binary_search in the next test relies on this ascending order.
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
    // The prefix is 11 characters long, counting the escape character as one, and stoi stops at
    // the closing m.
    const int n = std::stoi(color.substr(11));
    EXPECT_TRUE(std::binary_search(kPalette.begin(), kPalette.end(), n)) << n;
  }
  // The second round repeats the first exactly: the sequence starts over without shuffling again.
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
  // 37200 runs over 186 entries give about 200 first places each, with a standard deviation near
  // 14. The bounds 120 and 290 lie more than five deviations away, and the seeds are fixed, so the
  // result is the same on every run.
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
