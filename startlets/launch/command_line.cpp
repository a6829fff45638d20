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
  return buildCommandLine(program, "", arguments);
}

std::string buildCommandLine(std::string_view program, std::string_view rawArguments,
                             const std::vector<std::string>& arguments) {
  std::string line = quoteArgument(program);
  if (!rawArguments.empty()) {
    line.push_back(' ');
    line.append(rawArguments);
  }
  for (const std::string& argument : arguments) {
    line.push_back(' ');
    line.append(quoteArgument(argument));
  }
  return line;
}

}  // namespace startlets
