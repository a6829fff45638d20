// What a reloaded configuration changed, entry by entry: entries are told
// apart by name (two entries of one name by their order among those of
// that name), and an entry whose values differ in any way is changed.
#pragma once

#include <string>
#include <vector>

#include "startlets/run/entry_plan.hpp"

namespace startlets {

struct EntryChanges {
  std::vector<std::string> added;    // names of entries that are new
  std::vector<std::string> changed;  // names of entries whose values changed
  int removed = 0;                   // entries that are gone
};

EntryChanges compareEntries(const std::vector<EntryPlan>& before,
                            const std::vector<EntryPlan>& after);

// "Configuration reloaded: 2 entries added, 1 changed, 1 removed", with the
// parts that are not zero; "Configuration reloaded: no entry changed".
std::string reloadedText(const EntryChanges& changes);

}  // namespace startlets
