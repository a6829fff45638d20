// What an entry's path names, decided before anything is started: a program
// that the system runs as a process, a shortcut, or something that the shell
// opens the way a double click or the Run box would (a document, a folder, a
// URL). Pure logic over the System seam.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "startlets/config/records.hpp"
#include "startlets/platform/system.hpp"

namespace startlets {

enum class TargetKind { program, shortcut, document, folder, url };

// The scheme of a URL, "https" in "https://example.org", when `path` is one:
// a letter, then at least one more letter, digit, "+", "-" or ".", then ":".
// A drive letter ("C:\x") is one letter, so a path is never taken for a URL.
// A "file:" URL counts as a URL too: the shell opens it as it is.
std::optional<std::string_view> urlScheme(std::string_view path);

// What the (expanded) path names, relative paths taken from the current
// directory:
//  - a URL (urlScheme), whether anything answers it or not;
//  - a shortcut when it ends in ".lnk" (launch/shortcut.hpp);
//  - a folder when it names a directory and no program of that name with
//    an executable extension is found (resolveProgram), which keeps such a
//    program starting as it did;
//  - a document when it names an existing file whose extension is neither
//    an executable one ("PATHEXT", so .bat and .cmd stay programs, which the
//    system runs through the command interpreter) nor ".lnk";
//  - a program otherwise, also when nothing exists there (the path check
//    and the start say so).
TargetKind targetKindOf(System& system, const std::string& path);

// A document, folder or URL that the shell opens, and the program that the
// system associates with it.
struct ShellTarget {
  TargetKind kind = TargetKind::document;
  // The full path of the document or folder, or the URL as written.
  std::string target;
  // What the association is looked up by: ".txt" for a document, the
  // scheme for a URL; empty for a folder.
  std::string associationKey;
  // The full path of the associated program ("explorer.exe" for a folder);
  // the system's message when it names none.
  Result<std::string> handler = std::string();
};

// The entry's path as a ShellTarget (its variables expanded unless
// "expand" is false), or nullopt when it names a program or a shortcut.
std::optional<ShellTarget> shellTargetOf(System& system, const Entry& entry);

// The executable name of the processes whose windows are the entry's: its
// "procname"; else, for a document, folder or URL, the file name of the
// program that opens it ("explorer.exe" for a folder); else empty.
std::string executableNameOf(const Entry& entry, const std::optional<ShellTarget>& target);

// The executable name whose running processes the entry adopts, or empty
// when it adopts none: nothing with "adopt": false; else executableNameOf,
// but for a folder without "procname": its program is the shell itself,
// which always runs, so a folder is always opened.
std::string adoptionName(const Entry& entry, const std::optional<ShellTarget>& target);

// What is opened, for the lines that say so: "the document '<path>'",
// "the folder '<path>'", or "'<url>'".
std::string shownTarget(const ShellTarget& target);

}  // namespace startlets
