// Environment variables in the paths and arguments of an entry: "%NAME%"
// replaced by the variable's value, the way the system expands such texts in
// shortcuts and logon entries, so that one configuration serves every user
// and machine ("%LOCALAPPDATA%/Programs/Editor/editor.exe").
#pragma once

#include <string>
#include <string_view>

#include "startlets/config/records.hpp"
#include "startlets/platform/system.hpp"

namespace startlets {

// `text` with every "%NAME%" whose variable is set replaced by its value
// (names ignore case). Scanning goes left to right: a "%" opens a name that
// the next "%" closes. An unset or empty name ("%%") stays as written and
// its closing "%" may open the next name; a "%" that nothing closes stays
// too. Values are not expanded again.
std::string expandVariables(std::string_view text, System& system);

// Whether `text` holds a "%NAME%" that expandVariables replaces once NAME is
// set: two "%" with at least one character between them and none in
// between. Texts that must reach the program as written are then given
// "expand": false.
bool holdsVariableName(std::string_view text);

// Whether any of the texts that the run expands (path, working directory,
// command-line text, flags) holds a %NAME%: an entry written from texts
// that the system passes as they are needs "expand": false then.
bool holdsVariableNames(const Entry& entry);

// The entry's path as the run takes it: expanded unless "expand" is false.
std::string expandedPath(const Entry& entry, System& system);

// `entry` with its path, working directory, command-line text and each
// argument expanded; every other field as written. An entry whose "expand"
// is false comes back as written.
Entry withVariablesExpanded(const Entry& entry, System& system);

}  // namespace startlets
