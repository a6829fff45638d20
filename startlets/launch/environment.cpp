#include "startlets/launch/environment.hpp"

#include <unordered_set>

namespace startlets {
namespace {

std::string upperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

std::string environmentName(const std::string& item) {
  const auto cut = item.find('=', item.empty() ? 0 : 1);
  return cut == std::string::npos ? item : item.substr(0, cut);
}

std::vector<std::string> childEnvironment(const std::vector<std::string>& environment,
                                          const std::optional<std::string>& systemRoot) {
  // Walk from the end so the last item of each name is the one kept.
  std::unordered_set<std::string> seen;
  std::vector<std::string> keptReversed;
  for (auto it = environment.rbegin(); it != environment.rend(); ++it) {
    if (it->empty()) continue;
    if (seen.insert(upperAscii(environmentName(*it))).second) keptReversed.push_back(*it);
  }
  std::vector<std::string> out(keptReversed.rbegin(), keptReversed.rend());
  if (systemRoot && !seen.count("SYSTEMROOT")) out.push_back("SYSTEMROOT=" + *systemRoot);
  return out;
}

}  // namespace startlets
