// The process snapshot map and executable-name conversion.
#include <gtest/gtest.h>

#include "fake_desktop.hpp"
#include "startlets/desktop/process_snapshot.hpp"
#include "startlets/desktop/process_map.hpp"
#include "startlets/desktop/window_ops.hpp"

namespace startlets {
namespace {

using testing::processEntry;

// Adds hand-made process entries to a map and looks them up by id and by name, then converts raw
// UTF-16 executable names to UTF-8. The last test joins the two ends: it fills a fake desktop with
// processes, builds the map from it in one call, and checks that a failed snapshot gives an error
// and not a map.
TEST(ProcessMap, FindsEveryProcessOfANameExactlyInListOrder) {
  ProcessMap map;
  EXPECT_EQ(map.findByName("a.exe"), nullptr);
  map.add(processEntry(4, 0, u"System"));
  map.add(processEntry(30, 4, u"a.exe"));
  map.add(processEntry(20, 4, u"A.exe"));
  map.add(processEntry(10, 30, u"a.exe"));
  // The order is that of the add calls, not of the ids, so 30 comes before 10. A.exe (20) is left
  // out because the match is case-sensitive.
  const ProcessMap::NodeList* nodes = map.findByName("a.exe");
  ASSERT_NE(nodes, nullptr);
  ASSERT_EQ(nodes->size(), 2u);
  EXPECT_EQ((*nodes)[0]->Proc.th32ProcessID, 30u);
  EXPECT_EQ((*nodes)[1]->Proc.th32ProcessID, 10u);
  EXPECT_EQ(map.findByName("a"), nullptr);
  EXPECT_EQ(map.findByName(""), nullptr);
  map.add(processEntry(9, 0, u""));        // a process that reports no name
  EXPECT_EQ(map.findByName(""), nullptr);  // the empty name never matches
  EXPECT_EQ(map.findByName("A.exe")->size(), 1u);
}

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
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
  entry = processEntry(1, 0, lone);
  // The literal is in two pieces because a hex escape takes in every hex digit after it: \x80b
  // would be read as one escape.
  EXPECT_EQ(exeNameToUtf8(entry.szExeFile),
            "a\xed\xa0\x80"
            "b\xed\xb0\x80");
  // No terminator: all 260 units count.
  std::fill(std::begin(entry.szExeFile), std::end(entry.szExeFile), u'x');
  EXPECT_EQ(exeNameToUtf8(entry.szExeFile), std::string(260, 'x'));
}

TEST(BuildProcessMap, TakesEveryProcessWithoutACap) {
  testing::FakeDesktop desktop;
  for (std::uint32_t pid = 1; pid <= 700; ++pid) {
    desktop.processes.push_back(processEntry(pid * 4, 0, pid == 700 ? u"last.exe" : u"p.exe"));
  }
  auto map = BuildProcessMap(desktop);
  ASSERT_TRUE(map.ok());
  // Ids 4 to 2796 share this name; the 700th process has the other one.
  EXPECT_EQ(map.value().findByName("p.exe")->size(), 699u);
  EXPECT_NE(map.value().findByName("last.exe"), nullptr);
  desktop.snapshotFails = true;
  EXPECT_FALSE(BuildProcessMap(desktop).ok());
}

}  // namespace
}  // namespace startlets
