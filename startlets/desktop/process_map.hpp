// The snapshot of the process list, indexed by executable name (the view the
// runners use) and by process ID.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "startlets/platform/types.hpp"

namespace startlets {

// Converts an executable name from UTF-16 up to its first zero unit (all 260
// units when there is none). Surrogate pairs become their code point; an
// unpaired surrogate is kept as its own three-byte sequence, so that no two
// different names convert to the same text.
std::string exeNameToUtf8(const char16_t (&units)[260]);

struct ProcessMapNode {
  ProcessEntry32W Proc;
  std::string Name;
};

class ProcessMap {
 public:
  using NodeList = std::vector<ProcessMapNode*>;

  // Both indexes exist from the start, so that the map of an empty process
  // list can be looked into like any other.
  ProcessMap();
  ProcessMap(ProcessMap&&) = default;
  ProcessMap& operator=(ProcessMap&&) = default;

  // Enters one process. Cannot fail.
  void add(const ProcessEntry32W& entry);

  // The nodes that bear exactly `name` (case and extension included), in the
  // order they were entered; null when no process has that name, and for the
  // empty name, which never matches (even should some process report none).
  const NodeList* findByName(const std::string& name) const;

  // Nodes by process ID; the first node entered for an ID stays.
  std::unique_ptr<std::map<std::uint32_t, ProcessMapNode*>> Map;
  // For each executable name, its nodes in the order they were entered.
  std::unique_ptr<std::unordered_map<std::string, NodeList>> NameIndex;

 private:
  // Owns every node; nodes never move once created.
  std::vector<std::unique_ptr<ProcessMapNode>> nodes_;
};

}  // namespace startlets
