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

// The same with `rawArguments`, command-line text taken as it is (a
// shortcut's arguments), between the program and the quoted arguments;
// empty adds nothing.
std::string buildCommandLine(std::string_view program, std::string_view rawArguments,
                             const std::vector<std::string>& arguments);

}  // namespace startlets
