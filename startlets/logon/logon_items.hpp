// The current user's logon programs as the system keeps them: the values of
// the Run keys and the files of the Startup folders. The Windows layer reads
// them into these records; --import decides what each becomes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// Whether the data of a StartupApproved value says "switched off": it is
// the Startup tab's 12 bytes and the first is odd (even for on). Data of
// any other length is not the Startup tab's and leaves the item on.
bool switchedOffByApproval(std::string_view data);

}  // namespace startlets
