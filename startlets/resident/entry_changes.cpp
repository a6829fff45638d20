/*
 * Compares two lists of entry plans and words the difference as one log line. Both lists are
 * indexed by name and position among equal names, then each index is searched for the keys of the
 * other: keys only in the new one are added, keys only in the old one removed, and shared keys
 * compared by value.
 */
#include "startlets/resident/entry_changes.hpp"

#include <map>
#include <utility>

#include "startlets/text/format.hpp"

namespace startlets {
namespace {

// Each entry by its name and its place among the entries of that name.
std::map<std::pair<std::string, int>, const Entry*> byName(const std::vector<EntryPlan>& plans) {
  std::map<std::pair<std::string, int>, const Entry*> entries;
  std::map<std::string, int> seen;
  for (const EntryPlan& plan : plans) {
    // The count starts at 0 for a new name, so two entries named "Mail" get the keys (Mail, 0) and
    // (Mail, 1). The map points into `plans`, which must outlive it.
    entries.emplace(std::pair{plan.entry.Name, seen[plan.entry.Name]++}, &plan.entry);
  }
  return entries;
}

}  // namespace

EntryChanges compareEntries(const std::vector<EntryPlan>& before,
                            const std::vector<EntryPlan>& after) {
  const auto old = byName(before);
  const auto now = byName(after);
  EntryChanges changes;
  for (const auto& [key, entry] : now) {
    const auto was = old.find(key);
    if (was == old.end()) {
      changes.added.push_back(key.first);
    } else if (!(*was->second == *entry)) {
      changes.changed.push_back(key.first);
    }
  }
  for (const auto& [key, entry] : old) {
    if (!now.count(key)) ++changes.removed;
  }
  return changes;
}

std::string reloadedText(const EntryChanges& changes) {
  std::string parts;
  auto add = [&parts](std::string part) { parts += parts.empty() ? part : concat(", ", part); };
  const std::size_t added = changes.added.size();
  if (added > 0) add(concat(added, added == 1 ? " entry" : " entries", " added"));
  if (!changes.changed.empty()) {
    // Only the first part carries the noun: 0 added, 1 changed and 2 removed gives "1 entry
    // changed, 2 removed".
    add(parts.empty() ? concat(changes.changed.size(),
                               changes.changed.size() == 1 ? " entry" : " entries", " changed")
                      : concat(changes.changed.size(), " changed"));
  }
  if (changes.removed > 0) {
    add(parts.empty()
            ? concat(changes.removed, changes.removed == 1 ? " entry" : " entries", " removed")
            : concat(changes.removed, " removed"));
  }
  return concat("Configuration reloaded: ", parts.empty() ? "no entry changed" : parts);
}

}  // namespace startlets
