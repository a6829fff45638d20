/*
 * Splits the path at slashes, keeps the surviving elements on a stack of views into the input,
 * then joins them.
 */
#include "startlets/pathclean.hpp"

#include <vector>

namespace startlets {

std::string cleanPath(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> kept;  // the elements that survive, in order
  std::size_t dotDotsAtFront = 0;      // leading ".." kept in a relative path
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view element = path.substr(pos, end - pos);
    pos = end + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      // Leading ".." elements are never popped: "a/../../b" drops a, keeps the second "..", and
      // gives "../b".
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
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(kept[i]);
  }
  // Empty only for a relative path, since a rooted one starts with "/".
  return out.empty() ? "." : out;
}

}  // namespace startlets
