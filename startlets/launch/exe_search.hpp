// Finding the program file to start, the way the Windows shell does for a
// typed command: bare names through the current directory and "path", other
// paths by trying the executable extensions. Pure logic over the System seam.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "startlets/platform.hpp"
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

// How a configured program path is started.
struct ProgramResolution {
  // The file to start; empty when resolution must happen at start (a
  // relative path with separators), or when it failed.
  std::string program;
  // The program as the "starting with command" line shows it.
  std::string shownProgram;
  std::optional<Error> failure;
};

// Resolution done before the start: bare names and absolute paths.
ProgramResolution resolveProgram(System& system, const std::string& path);

// Resolution of any other path at start: relative to `workdir` when one is
// applied, else to the current directory. Returns the path to start.
Result<std::string> resolveRelativeProgram(System& system, const std::string& path,
                                           const std::string& workdir);

// A relative program path made absolute against the working directory,
// because the system resolves the program file from the caller's directory.
std::string programAgainstWorkdir(const std::string& program, const std::string& workdir);

}  // namespace startlets
