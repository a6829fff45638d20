/*
 * Fills two indexes over one set of nodes: nodes_ owns each node on the heap, while NameIndex and
 * Map hold plain pointers to it.
 */
#include "startlets/desktop/process_map.hpp"

#include "startlets/text/utf8.hpp"

namespace startlets {

std::string exeNameToUtf8(const char16_t (&units)[260]) {
  // The bound is tested before the unit is read, so a name without a zero unit ends at 260.
  std::size_t length = 0;
  while (length < 260 && units[length] != 0) ++length;
  return utf16ToUtf8(std::u16string_view(units, length));
}

ProcessMap::ProcessMap()
    : Map(std::make_unique<std::map<std::uint32_t, ProcessMapNode*>>()),
      NameIndex(std::make_unique<std::unordered_map<std::string, NodeList>>()) {}

void ProcessMap::add(const ProcessEntry32W& entry) {
  auto node = std::make_unique<ProcessMapNode>();
  node->Proc = entry;
  node->Name = exeNameToUtf8(entry.szExeFile);
  ProcessMapNode* added = node.get();
  // This move empties node, so the pointer for the indexes is taken beforehand.
  nodes_.push_back(std::move(node));

  (*NameIndex)[added->Name].push_back(added);
  Map->emplace(entry.th32ProcessID, added);  // an existing node for the ID stays
}

const ProcessMap::NodeList* ProcessMap::findByName(const std::string& name) const {
  if (name.empty()) return nullptr;
  auto it = NameIndex->find(name);
  return it == NameIndex->end() ? nullptr : &it->second;
}

}  // namespace startlets
