#include "startlets/app/program_arguments.hpp"

namespace startlets {
namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::vector<std::u16string> programArguments(std::u16string_view line) {
  std::size_t pos = 0;
  // The program name: to the closing quote, or to the first blank.
  if (!line.empty() && line[0] == u'"') {
    const std::size_t close = line.find(u'"', 1);
    pos = close == std::u16string_view::npos ? line.size() : close + 1;
  } else {
    while (pos < line.size() && !isBlank(line[pos])) ++pos;
  }
  while (pos < line.size() && isBlank(line[pos])) ++pos;

  std::vector<std::u16string> words;
  if (pos == line.size()) return words;
  std::u16string word;
  // Quotes seen since quoting began: 0 outside quotes, 1 inside; 2 is an
  // opening quote and one more, pending a third.
  int quotes = 0;
  std::size_t backslashes = 0;  // the run of backslashes just copied
  while (pos < line.size()) {
    const char16_t c = line[pos];
    if (isBlank(c) && quotes == 0) {
      words.push_back(std::move(word));
      word.clear();
      while (pos < line.size() && isBlank(line[pos])) ++pos;
      backslashes = 0;
      if (pos == line.size()) return words;
    } else if (c == u'\\') {
      word.push_back(c);
      ++backslashes;
      ++pos;
    } else if (c == u'"') {
      word.resize(word.size() - backslashes / 2);
      if (backslashes % 2 == 0) {
        ++quotes;
      } else {
        word.back() = u'"';  // the odd backslash becomes the quote
      }
      ++pos;
      backslashes = 0;
      for (; pos < line.size() && line[pos] == u'"'; ++pos) {
        if (++quotes == 3) {
          word.push_back(u'"');
          quotes = 0;
        }
      }
      if (quotes == 2) quotes = 0;
    } else {
      word.push_back(c);
      backslashes = 0;
      ++pos;
    }
  }
  words.push_back(std::move(word));
  return words;
}

}  // namespace startlets
