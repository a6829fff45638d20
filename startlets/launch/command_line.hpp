// The command line of a started program, quoted so that the usual Windows
// argument parser gives back exactly the words we meant.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "startlets/config/records.hpp"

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
// shortcut's arguments, an entry's "commandline"), between the program and
// the quoted arguments; empty adds nothing.
std::string buildCommandLine(std::string_view program, std::string_view rawArguments,
                             const std::vector<std::string>& arguments);

// The arguments of a command line by the C runtime's rules: spaces and tabs
// separate them outside double quotes, a quote opens or closes a quoted
// part, a doubled quote inside one gives a quote, and backslashes are
// literal except before a quote, where each pair gives one backslash and an
// odd one left over makes the quote literal.
std::vector<std::string> splitArguments(std::string_view text);

// The words of a command line as the usual Windows argument parser reads
// them: the program name up to the first space or tab (or, when it starts
// with a double quote, up to the next one; backslashes kept), then the
// arguments as splitArguments reads them.
std::vector<std::string> splitCommandLine(std::string_view line);

// The text of a command line after the program name (read as
// splitCommandLine reads it), blanks before it included.
std::string_view argumentsTextOf(std::string_view line);

// Sets the arguments of `entry` from `text`, the arguments part of a command
// line that the system passed to a program, so that a start of the entry
// passes the same text (blanks around it aside): as "flags" when quoting the
// words that splitArguments finds gives `text` back exactly, else as
// "commandline", written as it is (/cfg:"C:\My Files\a.ini" would be
// quoted whole again; a program that reads its own command line sees
// every space). Sets nothing for a text of blanks only.
void keepArguments(Entry& entry, std::string_view text);

}  // namespace startlets
