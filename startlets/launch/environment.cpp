/*
 * Prepares the environment of a started program: childEnvironment reduces a list to one item per
 * name, and environmentBlock packs a list into zero-terminated UTF-16 without reordering it.
 */
#include "startlets/launch/environment.hpp"

#include <unordered_set>

#include "startlets/text/case_fold.hpp"
#include "startlets/text/utf8.hpp"

namespace startlets {

std::string environmentName(const std::string& item) {
  const auto cut = item.find('=', item.empty() ? 0 : 1);
  return cut == std::string::npos ? item : item.substr(0, cut);
}

std::vector<std::string> childEnvironment(const std::vector<std::string>& environment,
                                          const std::optional<std::string>& systemRoot) {
  // Walk from the end so the last item of each name is the one kept.
  std::unordered_set<std::u32string> seen;
  std::vector<std::string> keptReversed;
  for (auto it = environment.rbegin(); it != environment.rend(); ++it) {
    // An empty item would put a lone zero unit into the block, which ends it early.
    if (it->empty()) continue;
    // PATH=a, X=1, Path=b becomes X=1, Path=b.
    if (seen.insert(upperCodePoints(environmentName(*it))).second) keptReversed.push_back(*it);
  }
  std::vector<std::string> out(keptReversed.rbegin(), keptReversed.rend());
  // The names in `seen` are upper-cased, so an item spelled SystemRoot also prevents the addition.
  if (systemRoot && !seen.count(U"SYSTEMROOT")) out.push_back("SYSTEMROOT=" + *systemRoot);
  return out;
}

std::u16string environmentBlock(const std::vector<std::string>& items) {
  std::u16string block;
  for (const std::string& item : items) {
    block += utf8ToUtf16(item);
    block.push_back(u'\0');
  }
  if (block.empty()) block.push_back(u'\0');
  block.push_back(u'\0');
  return block;
}

}  // namespace startlets
