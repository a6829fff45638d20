#include "startlets/commands/logon_import.hpp"

#include <optional>

#include "startlets/launch/command_split.hpp"
#include "startlets/launch/command_line.hpp"
#include "startlets/launch/exe_search.hpp"
#include "startlets/launch/expand_variables.hpp"
#include "startlets/launch/shortcut.hpp"
#include "startlets/text/case_fold.hpp"
#include "startlets/text/format.hpp"
#include "startlets/text/utf8.hpp"

namespace startlets {
namespace {

// Programs that run other items (libraries, scripts, documents, folders):
// a running one may serve any item, so its name says nothing about this one.
constexpr std::string_view kHostPrograms[] = {
    "cmd.exe",     "conhost.exe",  "cscript.exe",  "explorer.exe",   "java.exe", "javaw.exe",
    "mshta.exe",   "msiexec.exe",  "node.exe",     "powershell.exe", "pwsh.exe", "python.exe",
    "pythonw.exe", "regsvr32.exe", "rundll32.exe", "wscript.exe",
};

// The files that the system starts as a process: programs, and command
// scripts, which it hands to cmd.exe.
constexpr std::string_view kProgramExtensions[] = {".exe", ".com"};
constexpr std::string_view kScriptExtensions[] = {".bat", ".cmd"};

bool endsWithAny(std::string_view name, const auto& extensions) {
  for (const std::string_view extension : extensions) {
    if (name.size() > extension.size() &&
        equalIgnoringCase(name.substr(name.size() - extension.size()), extension)) {
      return true;
    }
  }
  return false;
}

bool startable(std::string_view fileName) {
  return endsWithAny(fileName, kProgramExtensions) || endsWithAny(fileName, kScriptExtensions);
}

// The item as the comment and the problem lines name it.
std::string whereFrom(const LogonItem& item) {
  if (item.kind == LogonItem::Kind::runValue) {
    return concat("the value '", item.name, "' of ", item.place);
  }
  return concat(item.name, " in the Startup folder ", item.place);
}

// What becomes of one item: an entry, or a reason to leave it out; an entry
// written switched off has the reason too.
struct ItemImport {
  std::optional<Entry> entry;
  std::string problem;             // why it is left out, or written switched off
  std::vector<std::string> notes;  // for the comment, after where it came from
};

ItemImport leftOut(std::string reason) { return ItemImport{std::nullopt, std::move(reason), {}}; }

// A program whose process may serve other items gets no procname, so that
// the entry is started at every run rather than taken for any such process.
void setProcname(ItemImport& result, std::string_view programFile) {
  std::string_view host;
  if (endsWithAny(programFile, kScriptExtensions)) {
    host = "cmd.exe";
  } else {
    for (const std::string_view known : kHostPrograms) {
      if (equalIgnoringCase(programFile, known)) host = programFile;
    }
  }
  if (host.empty()) {
    result.entry->Procname = std::string(programFile);
    return;
  }
  result.notes.push_back(concat("no procname: a running ", host,
                                " may serve another item, so this one is started at every run"));
}

// Marks the entry switched off because its program is missing.
void switchOffMissing(ItemImport& result, std::string reason) {
  result.entry->Disabled = true;
  result.notes.push_back("disabled: " + reason);
  result.problem = std::move(reason);
}

ItemImport importRunValue(System& system, const LogonItem& item) {
  const SplitCommand command = splitRunCommand(system, item.text, item.expandable);
  if (command.program.empty()) {
    return leftOut(command.arguments.empty() ? "the value is empty" : "the value names no program");
  }
  ItemImport result;
  result.entry.emplace();
  Entry& entry = *result.entry;
  entry.Name = item.name;
  const std::string program =
      item.expandable ? expandVariables(command.program, system) : command.program;
  const Result<std::string> found = resolveProgram(system, program, "");
  if (!found || system.fileKind(found.value()) != FileKind::file) {
    // The path would stop every run at the start-up check, disabled or not;
    // the command line stays in the comment for when the program is back.
    switchOffMissing(result, concat("its program does not exist: ", item.text));
    return result;
  }
  entry.Path = command.program;
  setProcname(result, fileNameOf(program));
  keepArguments(entry, command.rest);
  // A value of type REG_SZ reaches the program as written; REG_EXPAND_SZ
  // wants its %NAME% expanded, as the run does.
  if (!item.expandable) entry.Expand = !holdsVariableNames(entry);
  return result;
}

ItemImport importShortcut(System& system, const LogonItem& item) {
  Result<ShortcutTarget> shortcut = resolveShortcutOf(system, item.text);
  if (!shortcut) return leftOut(shortcut.error().message);
  const std::string& target = shortcut.value().target;
  ItemImport result;
  result.entry.emplace();
  Entry& entry = *result.entry;
  entry.Name = item.name.substr(0, item.name.size() - 4);
  entry.Path = item.text;
  entry.StartState = startStateOfShowCommand(shortcut.value().showCommand);
  entry.Expand = !holdsVariableNames(entry);
  setProcname(result, fileNameOf(target));
  if (system.fileKind(target) == FileKind::missing) {
    switchOffMissing(result, concat("its target ", target, " does not exist"));
    return result;
  }
  if (auto unusable = unstartableTarget(system, item.text, shortcut.value())) {
    return leftOut(unusable->message);
  }
  if (!startable(fileNameOf(target))) {
    return leftOut(concat("its target ", target,
                          " is no program that startlets can start (only programs, .bat and "
                          ".cmd files)"));
  }
  return result;
}

ItemImport importStartupFile(System& system, const LogonItem& item) {
  if (isShortcutPath(item.name)) return importShortcut(system, item);
  if (!startable(item.name)) {
    return leftOut(
        "it is no program that startlets can start (only programs, .bat and .cmd files and "
        "shortcuts)");
  }
  ItemImport result;
  result.entry.emplace();
  result.entry->Name = item.name;
  result.entry->Path = item.text;
  result.entry->Expand = !holdsVariableNames(*result.entry);
  setProcname(result, item.name);
  return result;
}

ItemImport importItem(System& system, const LogonItem& item) {
  if (!item.unreadable.empty()) return leftOut(item.unreadable);
  // The configuration holds UTF-8, where such a text would become another.
  if (holdsEncodedSurrogate(item.text)) {
    return leftOut(
        "it holds a UTF-16 surrogate without its pair, which a configuration cannot hold");
  }
  ItemImport result = item.kind == LogonItem::Kind::runValue ? importRunValue(system, item)
                                                             : importStartupFile(system, item);
  if (result.entry && item.switchedOff) {
    result.entry->Disabled = true;
    result.notes.push_back("switched off in the Startup tab");
  }
  return result;
}

}  // namespace

ImportResult importLogonItems(System& system, const LogonItems& items) {
  ImportResult result;
  for (const std::string& place : items.unreadablePlaces) {
    result.problems.push_back(concat("cannot read ", place));
  }
  for (const LogonItem& item : items.items) {
    ItemImport imported = importItem(system, item);
    if (!imported.entry) {
      result.problems.push_back(concat("left out ", whereFrom(item), ": ", imported.problem));
      continue;
    }
    if (!imported.problem.empty()) {
      result.problems.push_back(concat("wrote ", whereFrom(item), " disabled: ", imported.problem));
    }
    std::string comment = concat("Imported from ", whereFrom(item));
    for (const std::string& note : imported.notes) comment += "; " + note;
    result.entries.push_back(CommentedEntry{std::move(*imported.entry), std::move(comment)});
  }
  return result;
}

}  // namespace startlets
