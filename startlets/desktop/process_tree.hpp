// The descendants of processes, found through the parent links of a
// snapshot. A parent ID may belong to a process that has ended and whose ID
// the system gave to a newer one, so a link counts only when the child was
// not created before its supposed parent.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "startlets/desktop/process_map.hpp"

namespace startlets {

using CreationTimeOf = std::function<std::optional<std::uint64_t>(std::uint32_t pid)>;

// Every process of `snapshot` below one of `roots` (children, their
// children, ...), breadth first and by process ID within a generation, without the roots and
// without repeats. A link whose two creation times are both known and whose
// child is older than its parent is not followed.
std::vector<std::uint32_t> descendantsOf(const ProcessMap& snapshot,
                                         const std::vector<std::uint32_t>& roots,
                                         const CreationTimeOf& creationTime);

}  // namespace startlets
