// The order of the entries' starts and where they run: which entries an
// entry waits for ("after"), checked before anything starts, and whether an
// entry is for this computer ("computers").
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "startlets/config/records.hpp"
#include "startlets/result.hpp"

namespace startlets {

// For every entry, in file order, the positions of the entries it waits for:
// those its "after" names, each once, in the order first named.
using StartOrder = std::vector<std::vector<std::size_t>>;

// Resolves every entry's "after" (disabled entries' too) by exact name. Fails
// with the first problem found, naming the entries: a name that no entry has,
// an entry that names itself, a name that several entries share, or entries
// that wait for each other in a cycle (shown as the whole chain, "'A' after
// 'B' after 'A'"). Without a failure, no entry can wait for ever.
Result<StartOrder> resolveStartOrder(const std::vector<Entry>& entries);

// Whether the entry runs on the computer named `computerName`: always when
// it gives no "computers", else when a pattern matches the name (wildcards
// as in the window filters, without regard to case).
bool runsOnComputer(const Entry& entry, const std::string& computerName);

// Joins items as a sentence does: "a", "a and b", "a, b and c".
std::string namesText(const std::vector<std::string>& names);

}  // namespace startlets
