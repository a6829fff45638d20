#include "startlets/launch/command_line.hpp"

namespace startlets {

std::string quoteArgument(std::string_view word) {
  if (word.empty()) return "\"\"";
  bool needsBackslash = false;
  bool hasSpace = false;
  for (char c : word) {
    if (c == '"' || c == '\\') needsBackslash = true;
    if (c == ' ' || c == '\t') hasSpace = true;
  }
  if (!needsBackslash && !hasSpace) return std::string(word);
  if (!needsBackslash) return "\"" + std::string(word) + "\"";

  std::string out;
  out.reserve(word.size() + 8);
  if (hasSpace) out.push_back('"');
  std::size_t slashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++slashes;
    } else {
      if (c == '"') {
        out.append(slashes + 1, '\\');  // double the run, then escape the quote
      }
      slashes = 0;
    }
    out.push_back(c);
  }
  if (hasSpace) {
    out.append(slashes, '\\');  // so the closing quote is not escaped
    out.push_back('"');
  }
  return out;
}

std::string buildCommandLine(std::string_view program, const std::vector<std::string>& arguments) {
  std::string line = quoteArgument(program);
  for (const std::string& argument : arguments) {
    line.push_back(' ');
    line.append(quoteArgument(argument));
  }
  return line;
}

std::vector<std::string> splitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  auto blank = [&](std::size_t at) { return line[at] == ' ' || line[at] == '\t'; };
  // The program name: no escapes.
  std::string program;
  if (i < line.size() && line[i] == '"') {
    const std::size_t close = line.find('"', i + 1);
    program = std::string(line.substr(
        i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1));
    i = close == std::string_view::npos ? line.size() : close + 1;
  }
  while (i < line.size() && !blank(i)) program.push_back(line[i++]);
  words.push_back(program);
  for (;;) {
    while (i < line.size() && blank(i)) ++i;
    if (i >= line.size()) break;
    std::string word;
    bool quoted = false;
    while (i < line.size() && (quoted || !blank(i))) {
      std::size_t slashes = 0;
      while (i < line.size() && line[i] == '\\') {
        ++slashes;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        word.append(slashes / 2, '\\');
        if (slashes % 2 == 1) {
          word.push_back('"');
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          word.push_back('"');
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        word.append(slashes, '\\');
        if (i < line.size() && (quoted || !blank(i))) word.push_back(line[i++]);
      }
    }
    words.push_back(word);
  }
  return words;
}

}  // namespace startlets
