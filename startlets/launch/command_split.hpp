// Splitting the command line of a logon program's Run value into a program
// and its arguments, the way the system does when it runs the value, so
// that the value becomes an entry's "path" and "flags". Pure logic over the
// System seam (its environment and its file-exists test).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "startlets/platform/system.hpp"

namespace startlets {

struct SplitCommand {
  std::string program;                 // empty when the text names none
  std::string rest;                    // the text after the program, as written
  std::vector<std::string> arguments;  // `rest` split into words
};

// The program and the arguments of `commandLine` (spaces and tabs around it
// are ignored):
//  - a program in double quotes is the text up to the next quote (or the
//    end); the arguments follow the closing quote;
//  - an unquoted program that may contain spaces is found as the system
//    finds it: each text up to a space or tab, then the whole text, is a
//    candidate, ".exe" appended when its last element has no extension,
//    and the first candidate that names an existing file is the program
//    ("C:\Program.exe", "C:\Program Files\A.exe", ...). When none exists,
//    the program is the text up to the first space or tab;
//  - ".exe" is appended to a program without an extension when that names
//    an existing file, and a bare file name found through the current
//    folder and "path" becomes the full path found (a bare %NAME% stays);
//  - the arguments are split by the C runtime's rules (spaces and tabs
//    separate outside double quotes, a quote toggles quoting, "" inside
//    quotes is a quote, backslashes are literal except before a quote,
//    where each pair gives one and an odd one makes the quote literal).
// With `expandable` (a REG_EXPAND_SZ value) the file tests see %NAME% as
// the variable's value; the program and the arguments keep %NAME% as
// written.
SplitCommand splitRunCommand(System& system, std::string_view commandLine, bool expandable);

// The last element of a path with backslashes or slashes.
std::string_view fileNameOf(std::string_view path);

}  // namespace startlets
