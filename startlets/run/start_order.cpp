/*
 * Turns the names in the entries' "after" lists into positions and proves that the waits can end.
 * Names are looked up in an index built over the whole list first, so an entry may wait for one
 * further down the file. Only when every name has resolved to a single other entry is the
 * resulting graph searched for a cycle, whose positions are turned back into names for the error.
 */
#include "startlets/run/start_order.hpp"

#include <algorithm>
#include <map>

#include "startlets/text/format.hpp"
#include "startlets/text/wildcard.hpp"

namespace startlets {
namespace {

std::string quoted(const std::string& name) { return concat("'", name, "'"); }

// Positions count from 0 inside the program and from 1 in messages, so index 0 reads "entry 1".
std::string entryText(std::size_t index, const std::string& name) {
  return concat("entry ", index + 1, " ", quoted(name));
}

// The first cycle of waits, as the positions along it with the first one
// repeated at the end; empty when there is none. Walks the waits depth first
// from each entry in file order, with a stack of its own so that a long
// chain cannot exhaust the thread's stack.
std::vector<std::size_t> findCycle(const StartOrder& order) {
  // onPath marks the entries on the current walk, and meeting one again closes a cycle. An entry
  // that is done leads to no cycle, so later walks need not enter it again.
  enum class Mark { unvisited, onPath, done };
  std::vector<Mark> marks(order.size(), Mark::unvisited);
  struct Step {
    std::size_t entry;
    std::size_t next;  // the next of the entry's waits to follow
  };
  for (std::size_t root = 0; root < order.size(); ++root) {
    if (marks[root] != Mark::unvisited) continue;
    std::vector<Step> path{{root, 0}};
    marks[root] = Mark::onPath;
    while (!path.empty()) {
      Step& step = path.back();
      if (step.next == order[step.entry].size()) {
        marks[step.entry] = Mark::done;
        path.pop_back();
        continue;
      }
      // Moves `next` on before the push below, which may reallocate `path` and leave `step`
      // dangling.
      const std::size_t target = order[step.entry][step.next++];
      if (marks[target] == Mark::onPath) {
        std::vector<std::size_t> cycle;
        // Leaves out the entries that merely lead into the cycle: if 0 waits for 1, 1 for 2 and 2
        // for 1, the path is 0, 1, 2 and the result 1, 2, 1.
        auto from = std::find_if(path.begin(), path.end(),
                                 [target](const Step& s) { return s.entry == target; });
        for (; from != path.end(); ++from) cycle.push_back(from->entry);
        cycle.push_back(target);
        return cycle;
      }
      if (marks[target] == Mark::unvisited) {
        marks[target] = Mark::onPath;
        path.push_back({target, 0});
      }
    }
  }
  return {};
}

}  // namespace

Result<StartOrder> resolveStartOrder(const std::vector<Entry>& entries) {
  std::multimap<std::string, std::size_t> byName;
  for (std::size_t i = 0; i < entries.size(); ++i) byName.emplace(entries[i].Name, i);

  StartOrder order(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].After) continue;
    for (const std::string& name : *entries[i].After) {
      const auto [first, last] = byName.equal_range(name);
      const auto count = std::distance(first, last);
      if (count == 0) {
        return Error{concat(entryText(i, entries[i].Name), " waits for ", quoted(name),
                            ", but no entry has that name")};
      }
      if (count > 1) {
        std::vector<std::string> sharing;
        for (auto it = first; it != last; ++it) sharing.push_back(concat(it->second + 1));
        return Error{concat(entryText(i, entries[i].Name), " waits for ", quoted(name),
                            ", a name that entries ", namesText(sharing), " share")};
      }
      const std::size_t target = first->second;
      if (target == i) return Error{concat(entryText(i, entries[i].Name), " waits for itself")};
      // A name listed twice counts once; the linear search keeps the order in which the names were
      // first given.
      if (std::find(order[i].begin(), order[i].end(), target) == order[i].end()) {
        order[i].push_back(target);
      }
    }
  }
  if (const std::vector<std::size_t> cycle = findCycle(order); !cycle.empty()) {
    TextBuilder chain;
    for (std::size_t k = 0; k < cycle.size(); ++k) {
      if (k > 0) chain << " after ";
      chain << quoted(entries[cycle[k]].Name);
    }
    return Error{concat("entries wait for each other in a cycle: ", chain.str())};
  }
  return order;
}

bool runsOnComputer(const Entry& entry, const std::string& computerName) {
  if (!entry.Computers) return true;
  return std::any_of(
      entry.Computers->begin(), entry.Computers->end(),
      [&](const std::string& pattern) { return wildcardMatch(pattern, computerName); });
}

std::string namesText(const std::vector<std::string>& names) {
  TextBuilder text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // With three names the second follows ", " and the last " and "; with two, the second is
    // already the last.
    if (i > 0) text << (i + 1 == names.size() ? " and " : ", ");
    text << names[i];
  }
  return std::move(text).str();
}

}  // namespace startlets
