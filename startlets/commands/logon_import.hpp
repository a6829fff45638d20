// Turning the current user's logon programs (the values of the Run keys and
// the files of the Startup folders) into configuration entries, for
// --import. The Windows layer lists the items as the system keeps them;
// this decides what each becomes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "startlets/config/config_writer.hpp"
#include "startlets/logon/logon_items.hpp"
#include "startlets/platform.hpp"

namespace startlets {

struct ImportResult {
  std::vector<CommentedEntry> entries;
  // One line per item left out or written disabled because its program is
  // missing, and per place that could not be read.
  std::vector<std::string> problems;
};

// One entry per item, in order:
//  - a value: "name" the value's name; "path" the program of its command
//    line (splitRunCommand; an expandable one keeps its %NAME%); the text
//    after the program as "flags", or as "commandline" when quoting the
//    words again would change it (keepArguments);
//  - a shortcut file (".lnk"): "name" the file name without ".lnk", "path"
//    the shortcut itself (resolved at the start of the entry), "startstate"
//    from its show command when that is minimised or maximised;
//  - a program or command script (.exe, .com, .bat, .cmd): "name" the file
//    name, "path" the file;
// "procname" the program's file name (the shortcut's target's), except for
// a command script and a host program (rundll32.exe, cmd.exe, the script
// hosts...), whose process may serve any item: such an entry has none and
// is started at every run; "expand": false when the texts of a value of
// type REG_SZ or a file's path hold a %NAME%, which the system passes as
// written; "disabled" when switched off; and a "comment" naming where the
// item came from and what was decided.
// A value whose program does not exist, or a shortcut whose target does
// not exist, is written disabled with a problem line (a value then with an
// empty "path", which the start-up check passes, and its command line in
// the comment). Left out with a problem line: an item that cannot be read
// (unreadable, an empty value, a shortcut that cannot be resolved), a text
// with an unpaired surrogate, a shortcut whose target is a folder or
// another shortcut, and files that the system does not start as a process
// (.url, .ini, a shortcut to a document...).
ImportResult importLogonItems(System& system, const LogonItems& items);

}  // namespace startlets
