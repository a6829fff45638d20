// The environment handed to a started program.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace startlets {

// The name of a "NAME=value" item. Names may themselves start with "="
// (the per-drive current directories "=C:=C:\x"), so the separator is the
// first "=" after the first character.
std::string environmentName(const std::string& item);

// A copy of `environment` with names that the system takes for one name
// (equal after upper-casing every letter, not only ASCII ones) reduced to
// the last item (kept at that item's place), and "SYSTEMROOT=<systemRoot>"
// added at the end when no item names it and the value is known: programs
// need it to load their libraries.
std::vector<std::string> childEnvironment(const std::vector<std::string>& environment,
                                          const std::optional<std::string>& systemRoot);

// The items as the system's Unicode environment block: each item in UTF-16
// followed by a zero unit, and one more zero unit at the end (two for an
// empty environment, which the system requires).
std::u16string environmentBlock(const std::vector<std::string>& items);

}  // namespace startlets
