/*
 * Turns each logon item into a configuration entry or a problem line. importLogonItems reports the
 * places that could not be listed first, then asks entryOf about each item in order; a failure
 * becomes a "left out" line and the loop goes on. whereFrom words the origin for both the entry's
 * comment and the problem line.
 */
#include "startlets/import/logon_import.hpp"

#include "startlets/import/command_split.hpp"
#include "startlets/launch/expand_variables.hpp"
#include "startlets/launch/shortcut.hpp"
#include "startlets/text/format.hpp"

namespace startlets {
namespace {

// The item as the comment and the problem lines name it.
std::string whereFrom(const LogonItem& item) {
  if (item.kind == LogonItem::Kind::runValue) {
    return concat("the value '", item.name, "' of ", item.place);
  }
  return concat(item.name, " in the Startup folder ", item.place);
}

// The entry of one item, or why there is none.
Result<Entry> entryOf(System& system, const LogonItem& item) {
  if (!item.unreadable.empty()) return Error{item.unreadable};
  Entry entry;
  entry.Disabled = item.switchedOff;
  if (item.kind == LogonItem::Kind::runValue) {
    const SplitCommand command = splitRunCommand(system, item.text, item.expandable);
    if (command.program.empty()) {
      // A value can have arguments but no program: "" /x opens with an empty quoted part, so the
      // program is empty and /x is left over.
      return Error{command.arguments.empty() ? "the value is empty" : "the value names no program"};
    }
    entry.Name = item.name;
    entry.Path = command.program;
    // Path keeps %NAME% as written, but the file name has to come from the variable's value: with
    // %APP% set to C:\a\b.exe it is b.exe.
    entry.Procname =
        fileNameOf(item.expandable ? expandVariables(command.program, system) : command.program);
    if (!command.arguments.empty()) entry.Flags = command.arguments;
    return entry;
  }
  entry.Path = item.text;
  if (isShortcutPath(item.name)) {
    Result<ShortcutTarget> shortcut = resolveShortcutOf(system, item.text);
    if (!shortcut) return shortcut.error();
    entry.Name = item.name.substr(0, item.name.size() - 4);
    entry.Procname = fileNameOf(shortcut.value().target);
    entry.StartState = startStateOfShowCommand(shortcut.value().showCommand);
    return entry;
  }
  entry.Name = item.name;
  entry.Procname = item.name;
  return entry;
}

}  // namespace

ImportResult importLogonItems(System& system, const LogonItems& items) {
  ImportResult result;
  for (const std::string& place : items.unreadablePlaces) {
    result.problems.push_back(concat("cannot read ", place));
  }
  for (const LogonItem& item : items.items) {
    Result<Entry> entry = entryOf(system, item);
    if (!entry) {
      result.problems.push_back(concat("left out ", whereFrom(item), ": ", entry.error().message));
      continue;
    }
    std::string comment = concat("Imported from ", whereFrom(item));
    if (item.switchedOff) comment += "; switched off in the Startup tab";
    result.entries.push_back(CommentedEntry{std::move(entry.value()), std::move(comment)});
  }
  return result;
}

bool switchedOffByApproval(std::string_view data) {
  // The lowest bit decides: 0x03 is off, 0x02 is on. The empty test must come first, since front()
  // of an empty view is undefined.
  return !data.empty() && (static_cast<unsigned char>(data.front()) & 1) != 0;
}

}  // namespace startlets
