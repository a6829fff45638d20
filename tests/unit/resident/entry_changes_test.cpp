/*
 * Checks how two plans of a configuration are compared and how the outcome is put into words.
 * Entries pass through planEntries to compareEntries, and reloadedText makes the line from the
 * names added and changed and the number removed. The wording test fills in EntryChanges by hand,
 * so it doesn't depend on the comparison.
 */
#include "startlets/resident/entry_changes.hpp"

#include <gtest/gtest.h>

namespace startlets::testing {
namespace {

std::vector<EntryPlan> plans(std::vector<std::pair<std::string, std::string>> namesAndPaths) {
  std::vector<Entry> entries;
  for (auto& [name, path] : namesAndPaths) entries.push_back(Entry{.Name = name, .Path = path});
  return planEntries(entries, {}, {}).value();
}

// Entries are told apart by name, and by order among entries of one name.
TEST(EntryChanges, ByNameAndOrderAmongTheSameName) {
  // A is gone, B has another path and C is new. The first Twin pairs with the old one, unchanged;
  // the second has no partner and counts as added.
  const auto before = plans({{"A", "a.exe"}, {"B", "b.exe"}, {"Twin", "1.exe"}});
  const auto after = plans({{"B", "b2.exe"}, {"C", "c.exe"}, {"Twin", "1.exe"}, {"Twin", "2.exe"}});
  const EntryChanges changes = compareEntries(before, after);
  EXPECT_EQ(changes.added, (std::vector<std::string>{"C", "Twin"}));
  EXPECT_EQ(changes.changed, (std::vector<std::string>{"B"}));
  EXPECT_EQ(changes.removed, 1);
  EXPECT_EQ(reloadedText(changes), "Configuration reloaded: 2 entries added, 1 changed, 1 removed");
}

// Parts with a count of zero are left out, and only the first part carries the noun, in the number
// of its own count: `1 entry changed, 3 removed`.
TEST(EntryChanges, TheLineNamesOnlyWhatChanged) {
  const struct {
    EntryChanges changes;
    const char* line;
  } cases[] = {
      {{}, "Configuration reloaded: no entry changed"},
      {{{"A"}, {}, 0}, "Configuration reloaded: 1 entry added"},
      {{{}, {"A", "B"}, 0}, "Configuration reloaded: 2 entries changed"},
      {{{}, {}, 1}, "Configuration reloaded: 1 entry removed"},
      {{{}, {"A"}, 3}, "Configuration reloaded: 1 entry changed, 3 removed"},
  };
  for (const auto& c : cases) EXPECT_EQ(reloadedText(c.changes), c.line);
}

}  // namespace
}  // namespace startlets::testing
