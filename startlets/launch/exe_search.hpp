// Finding the program file to start, the way the Windows shell does for a
// typed command: bare names through the current directory and "path", other
// paths by trying the executable extensions. Pure logic over the System seam.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "startlets/platform/system.hpp"
#include "startlets/result.hpp"

namespace startlets {

// The executable extensions from "PATHEXT": lower-cased, split at ";", empty
// items skipped, a missing leading "." added; ".com .exe .bat .cmd" when the
// variable is unset or empty.
std::vector<std::string> extensionList(const std::optional<std::string>& pathext);

// A path with no backslash, slash or colon.
bool isBareFileName(std::string_view path);
// A drive letter and a separator ("C:\x", "C:/x"), or two leading separators.
bool isAbsoluteWindowsPath(std::string_view path);

// Joins `dir` and `name` and cleans the result with Windows rules: both
// separators count and a backslash is written, runs of separators become one,
// "." elements go and ".." removes the element before it ("." when empty).
std::string joinWindowsPath(std::string_view dir, std::string_view name);

// The first existing non-directory candidate for `file`: the file itself
// when it has an extension, then `file` with each extension of the list.
std::optional<std::string> findExecutable(System& system, const std::string& file,
                                          const std::vector<std::string>& extensions);

// Resolves a bare file name through the current directory (unless
// "NoDefaultCurrentDirectoryInExePath" is set) and the "path" list. A match
// that is not an absolute path is refused unless an absolute match names the
// same file; the result is then that absolute path.
Result<std::string> lookPath(System& system, const std::string& file,
                             const std::vector<std::string>& extensions);

// The file to start for a configured program path, or why there is none:
//  - a bare file name is searched through the current directory and "path"
//    (lookPath);
//  - an absolute path whose extension is in the list is used as it is (its
//    existence is the start's concern); another absolute path gets the
//    extensions tried in its own directory;
//  - any other path is taken against `workdir` when one is applied (the way
//    the system would if it were the current directory), else against the
//    current directory, and gets the extensions tried there.
// An empty path is "start: no command".
Result<std::string> resolveProgram(System& system, const std::string& path,
                                   const std::string& workdir);

}  // namespace startlets
