// The portable splitter of the program's command line against the system's
// own splitter: the shared table of cases, then every line of up to six
// characters made of a letter, a space, a tab, a double quote and a
// backslash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "startlets/app/program_arguments.hpp"
#include "startlets/win32/windows_api.hpp"
#include "unit/app/program_arguments_cases.hpp"
// The system's splitter needs <windows.h> first.
#include <shellapi.h>

namespace startlets {
namespace {

// The words after the program name, as the system splits `line`.
std::vector<std::u16string> systemArguments(const std::u16string& line) {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(reinterpret_cast<const wchar_t*>(line.c_str()), &count);
  std::vector<std::u16string> arguments;
  if (words == nullptr) return arguments;
  for (int i = 1; i < count; ++i) {
    arguments.emplace_back(reinterpret_cast<const char16_t*>(words[i]));
  }
  LocalFree(words);
  return arguments;
}

std::string shown(const std::u16string& line) {
  std::string out;
  for (char16_t c : line) out += c == u'\t' ? std::string("<tab>") : std::string(1, char(c));
  return "[" + out + "]";
}

TEST(ProgramArguments, TheTableAgreesWithTheSystem) {
  for (const ProgramArgumentsCase& c : kProgramArgumentsCases) {
    if (c.line.empty()) continue;  // the system gives the program's own path
    EXPECT_EQ(systemArguments(c.line), c.arguments) << c.why;
  }
}

TEST(ProgramArguments, EveryShortLineAgreesWithTheSystem) {
  const char16_t alphabet[] = {u'a', u' ', u'\t', u'"', u'\\'};
  int compared = 0;
  int differing = 0;
  for (std::size_t length = 1; length <= 6; ++length) {
    std::vector<std::size_t> digits(length, 0);
    for (;;) {
      std::u16string line;
      for (std::size_t d : digits) line.push_back(alphabet[d]);
      ++compared;
      if (programArguments(line) != systemArguments(line) && ++differing <= 10) {
        ADD_FAILURE() << "differs for " << shown(line);
      }
      std::size_t i = 0;
      while (i < length && ++digits[i] == std::size(alphabet)) digits[i++] = 0;
      if (i == length) break;
    }
  }
  EXPECT_EQ(differing, 0) << "of " << compared << " lines";
  EXPECT_EQ(compared, 5 + 25 + 125 + 625 + 3125 + 15625);
}

}  // namespace
}  // namespace startlets
