// Turning the current user's logon programs (the values of the Run keys and
// the files of the Startup folders) into configuration entries, for
// --import. The Windows layer lists the items as the system keeps them;
// this decides what each becomes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "startlets/config/config_writer.hpp"
#include "startlets/platform.hpp"

namespace startlets {

// One logon program as the system keeps it.
struct LogonItem {
  enum class Kind {
    runValue,     // a text value of a Run key
    startupFile,  // a file in a Startup folder: a shortcut or any other file
  };
  Kind kind = Kind::runValue;
  std::string place;         // the key or the folder, as people write it
  std::string name;          // the value's name, or the file's name with its extension
  std::string text;          // a value: its command line; a file: its full path
  bool expandable = false;   // a value of type REG_EXPAND_SZ: its %NAME% stay
  bool switchedOff = false;  // switched off in the Startup tab (StartupApproved)
  std::string unreadable;    // not empty: why it cannot be read, and it is left out
};

// The items in the order they are imported, and the places (a key, a
// folder) that could not be listed at all, each as "<place>: <reason>".
struct LogonItems {
  std::vector<LogonItem> items;
  std::vector<std::string> unreadablePlaces;
};

struct ImportResult {
  std::vector<CommentedEntry> entries;
  // One line per item left out and per place that could not be read.
  std::vector<std::string> problems;
};

// One entry per item, in order:
//  - a value: "name" the value's name; "path" and "flags" from its command
//    line (splitRunCommand; an expandable one keeps its %NAME%);
//  - a shortcut file (".lnk"): "name" the file name without ".lnk", "path"
//    the shortcut itself (resolved at the start of the entry), "startstate"
//    from its show command when that is minimised or maximised;
//  - any other file: "name" the file name, "path" the file;
// "procname" the program's file name (the shortcut's target's), "disabled"
// when switched off, and a "comment" naming where the item came from. An
// item that cannot be read (unreadable, an empty value, a shortcut that
// cannot be resolved) is left out with a problem line.
ImportResult importLogonItems(System& system, const LogonItems& items);

// Whether the data of a StartupApproved value says "switched off": its
// first byte is odd (the Startup tab writes 12 bytes, the first even for
// on). Data that is empty says nothing, which leaves the item on.
bool switchedOffByApproval(std::string_view data);

}  // namespace startlets
