/*
 * Turns the snapshot's child-to-parent links round once, then walks down from the roots one
 * generation at a time, looking up creation times only for links to processes not yet seen.
 */
#include "startlets/desktop/process_tree.hpp"

#include <map>
#include <set>

namespace startlets {

std::vector<std::uint32_t> descendantsOf(const ProcessMap& snapshot,
                                         const std::vector<std::uint32_t>& roots,
                                         const CreationTimeOf& creationTime) {
  std::vector<std::uint32_t> found;
  if (!snapshot.Map) return found;
  // Children by parent ID; the system's idle process
  // names itself as its parent and is nobody's child.
  std::map<std::uint32_t, std::vector<std::uint32_t>> childrenOf;
  // Map runs in ascending ID order, so each parent's children are listed by ID.
  for (const auto& [pid, node] : *snapshot.Map) {
    const std::uint32_t parent = node->Proc.th32ParentProcessID;
    if (parent != pid) childrenOf[parent].push_back(pid);
  }
  // The roots start as seen, which keeps them out of the result.
  std::set<std::uint32_t> seen(roots.begin(), roots.end());
  std::vector<std::uint32_t> frontier = roots;
  // An unknown time is stored as nullopt, so creationTime runs once per ID at most.
  std::map<std::uint32_t, std::optional<std::uint64_t>> times;
  auto timeOf = [&](std::uint32_t pid) {
    auto it = times.find(pid);
    if (it == times.end()) it = times.emplace(pid, creationTime(pid)).first;
    return it->second;
  };
  while (!frontier.empty()) {
    std::vector<std::uint32_t> next;
    for (const std::uint32_t parent : frontier) {
      auto children = childrenOf.find(parent);
      if (children == childrenOf.end()) continue;
      for (const std::uint32_t child : children->second) {
        if (seen.count(child)) continue;
        const auto parentTime = timeOf(parent);
        const auto childTime = timeOf(child);
        // A child from 90 under a parent from 100 is skipped; equal times pass.
        if (parentTime && childTime && *childTime < *parentTime) continue;  // a reused ID
        seen.insert(child);
        found.push_back(child);
        next.push_back(child);
      }
    }
    frontier = std::move(next);
  }
  return found;
}

}  // namespace startlets
