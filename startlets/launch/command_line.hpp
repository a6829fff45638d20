// The command line of a started program, quoted so that the usual Windows
// argument parser gives back exactly the words we meant.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace startlets {

// An empty word becomes ""; a word without space, tab, double quote or
// backslash is copied; one with a space or tab but no quote or backslash is
// wrapped in double quotes; otherwise each double quote gets a backslash
// (the backslashes directly before it doubled), and a wrapped word has its
// trailing backslashes doubled before the closing quote.
std::string quoteArgument(std::string_view word);

// The program path and the arguments, each quoted, separated by one space.
std::string buildCommandLine(std::string_view program, const std::vector<std::string>& arguments);

// The words of a command line as the usual Windows argument parser reads
// them: the program name up to the first space or tab (or, when it starts
// with a double quote, up to the next one), then arguments separated by
// spaces and tabs, where 2n backslashes before a double quote give n and the
// quote opens or closes a quoted part, 2n+1 give n and a literal quote, a
// doubled quote inside a quoted part gives one quote, and other backslashes
// are kept.
std::vector<std::string> splitCommandLine(std::string_view line);

}  // namespace startlets
