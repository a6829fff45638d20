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

// A copy of `environment` with names that differ only in case reduced to the
// last item (kept at that item's place), and "SYSTEMROOT=<systemRoot>" added
// at the end when no item names it and the value is known: programs need it
// to load their libraries.
std::vector<std::string> childEnvironment(const std::vector<std::string>& environment,
                                          const std::optional<std::string>& systemRoot);

}  // namespace startlets
