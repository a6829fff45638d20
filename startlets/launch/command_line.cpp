/*
 * Builds Windows command lines and takes them apart again. quoteArgument is the writing half,
 * applied by buildCommandLine to the program and each argument; splitArguments is the reading
 * half, applied by splitCommandLine to what follows the program name. keepArguments runs a text
 * through both halves to learn whether a list of words can stand in for it.
 */
#include "startlets/launch/command_line.hpp"

#include <utility>

namespace startlets {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string quoteArgument(std::string_view word) {
  // Left bare, an empty word would vanish among the blanks when the line is split.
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
  // Length of the backslash run just before the current character. The run is already in `out`, so
  // a quote adds the same number again plus one: a\"b becomes a\\\"b.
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

std::vector<std::string> splitArguments(std::string_view text) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  for (;;) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    if (pos == text.size()) return words;
    std::string word;
    bool quoted = false;
    // A blank inside quotes belongs to the word, and an unclosed quote runs to the end of the
    // text.
    while (pos < text.size() && (quoted || !isBlank(text[pos]))) {
      if (text[pos] == '\\') {
        std::size_t count = 0;
        while (pos < text.size() && text[pos] == '\\') ++count, ++pos;
        if (pos < text.size() && text[pos] == '"') {
          word.append(count / 2, '\\');
          // Three backslashes and a quote give one backslash and a literal quote. Two give one
          // backslash and leave the quote for the next round, which opens or closes the quoted
          // part.
          if (count % 2 == 1) {
            word.push_back('"');
            ++pos;
          }
        } else {
          word.append(count, '\\');
        }
      } else if (text[pos] == '"') {
        if (quoted && pos + 1 < text.size() && text[pos + 1] == '"') {
          word.push_back('"');
          pos += 2;
        } else {
          quoted = !quoted;
          ++pos;
        }
      } else {
        word.push_back(text[pos++]);
      }
    }
    // Pushed even when empty, so that "" counts as an argument.
    words.push_back(std::move(word));
  }
}

std::vector<std::string> splitCommandLine(std::string_view line) {
  // The program name: no escapes.
  std::string program;
  std::size_t i = 0;
  if (!line.empty() && line[0] == '"') {
    const std::size_t close = line.find('"', 1);
    program = std::string(line.substr(1, close == std::string_view::npos ? close : close - 1));
    // Text directly after the closing quote still belongs to the name: "C:\a b"c d gives the
    // program C:\a bc and the argument d.
    i = close == std::string_view::npos ? line.size() : close + 1;
  }
  while (i < line.size() && !isBlank(line[i])) program.push_back(line[i++]);
  std::vector<std::string> words{program};
  for (std::string& argument : splitArguments(line.substr(i))) words.push_back(std::move(argument));
  return words;
}

// Must find the end of the name exactly as splitCommandLine does. The result is a view into
// `line`, which has to outlive it.
std::string_view argumentsTextOf(std::string_view line) {
  std::size_t i = 0;
  if (!line.empty() && line[0] == '"') {
    const std::size_t close = line.find('"', 1);
    i = close == std::string_view::npos ? line.size() : close + 1;
  }
  while (i < line.size() && !isBlank(line[i])) ++i;
  return line.substr(i);
}

void keepArguments(Entry& entry, std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  if (text.empty()) return;
  std::vector<std::string> words = splitArguments(text);
  std::string requoted;
  for (const std::string& word : words) {
    if (!requoted.empty()) requoted.push_back(' ');
    requoted += quoteArgument(word);
  }
  // Two blanks between words are enough to fail this: they come back as one, so the text is kept
  // whole.
  if (requoted == text) {
    entry.Flags = std::move(words);
  } else {
    entry.Commandline = std::string(text);
  }
}

}  // namespace startlets
