/*
 * Cleans paths as text, without asking the file system: cleanElements splits a path and resolves
 * its dots, and cleanPath joins the rest with "/", the only separator it knows.
 */
#include "startlets/launch/path_clean.hpp"

namespace startlets {

// The returned views point into path, whose text must outlive them.
std::vector<std::string_view> cleanElements(std::string_view path, bool rooted,
                                            bool (*isSeparator)(char)) {
  std::vector<std::string_view> kept;
  std::size_t dotDotsAtFront = 0;  // leading ".." kept in a relative path
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = pos;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    const std::string_view element = path.substr(pos, end - pos);
    pos = end + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      // A kept ".." is never popped: relative "a/../../b" gives "../b", while rooted "/../b" drops
      // the ".." and gives "/b".
      if (kept.size() > dotDotsAtFront) {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(element);
        ++dotDotsAtFront;
      }
      continue;
    }
    kept.push_back(element);
  }
  return kept;
}

std::string cleanPath(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  const auto kept = cleanElements(path, rooted, [](char c) { return c == '/'; });
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(kept[i]);
  }
  return out.empty() ? "." : out;
}

}  // namespace startlets
