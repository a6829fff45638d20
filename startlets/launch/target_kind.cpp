/*
 * Decides from an entry's path whether the shell has to open it, and with which program.
 * targetKindOf classifies the expanded path; shellTargetOf keeps only documents, folders and URLs
 * and finds their handler. That result, nullopt for a program or shortcut, goes on to
 * executableNameOf and adoptionName, which work out the process name to look for. Extensions and
 * schemes are lower-cased before they are compared or looked up.
 */
#include "startlets/launch/target_kind.hpp"

#include "startlets/launch/command_split.hpp"
#include "startlets/launch/exe_search.hpp"
#include "startlets/launch/expand_variables.hpp"
#include "startlets/launch/shortcut.hpp"

namespace startlets {
namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isSchemeCharacter(char c) {
  return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Changes only A to Z, so the bytes of multi-byte UTF-8 characters stay as they are.
std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The extension of the path's last element with its dot, lower-cased;
// empty when it has none.
std::string lowerExtension(std::string_view path) {
  const std::string_view name = fileNameOf(path);
  // The last dot counts: "a.tar.GZ" gives ".gz", and a name such as ".profile" is all extension.
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : lowerAscii(name.substr(dot));
}

bool isExecutableExtension(System& system, const std::string& extension) {
  // The comparison is exact, so it counts on list entries in lower case with their dot.
  for (const std::string& known : extensionList(system.getenv("PATHEXT"))) {
    if (extension == known) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string_view> urlScheme(std::string_view path) {
  const auto colon = path.find(':');
  // The position test turns away "C:\x", whose colon is at 1, and ":x", whose colon is at 0.
  if (colon == std::string_view::npos || colon < 2 || !isAsciiLetter(path[0])) return std::nullopt;
  for (std::size_t i = 1; i < colon; ++i) {
    if (!isSchemeCharacter(path[i])) return std::nullopt;
  }
  return path.substr(0, colon);
}

TargetKind targetKindOf(System& system, const std::string& path) {
  // The scheme and ".lnk" are judged by spelling before the disk is asked, so "web:a.lnk" is a URL
  // and a missing shortcut is still a shortcut.
  if (urlScheme(path)) return TargetKind::url;
  if (isShortcutPath(path)) return TargetKind::shortcut;
  switch (system.fileKind(path)) {
    case FileKind::directory:
      return resolveProgram(system, path, "") ? TargetKind::program : TargetKind::folder;
    case FileKind::file: {
      const std::string extension = lowerExtension(path);
      // A file without an extension has nothing to look an association up by, so it stays a
      // program.
      if (!extension.empty() && !isExecutableExtension(system, extension)) {
        return TargetKind::document;
      }
      return TargetKind::program;
    }
    case FileKind::missing:
      break;
  }
  return TargetKind::program;
}

std::optional<ShellTarget> shellTargetOf(System& system, const Entry& entry) {
  const std::string path = expandedPath(entry, system);
  ShellTarget target;
  target.kind = targetKindOf(system, path);
  switch (target.kind) {
    case TargetKind::program:
    case TargetKind::shortcut:
      return std::nullopt;
    case TargetKind::url:
      target.target = path;
      // The dereference holds because targetKindOf answers url only when urlScheme found a scheme
      // in this same path.
      target.associationKey = lowerAscii(*urlScheme(path));
      break;
    case TargetKind::document:
    case TargetKind::folder: {
      // The shell takes a relative path from its own idea of the current
      // directory; the full path is what the check found.
      const Result<std::string> full = system.fullPath(path);
      target.target = full ? full.value() : path;
      if (target.kind == TargetKind::document) target.associationKey = lowerExtension(path);
      break;
    }
  }
  // A folder opens in the shell's file manager whatever the associations
  // say.
  target.handler = target.kind == TargetKind::folder
                       ? Result<std::string>(std::string("explorer.exe"))
                       : system.associatedProgram(target.associationKey);
  // A failed lookup stays in handler as an error and the target is returned all the same;
  // executableNameOf then gives an empty name unless "procname" is set.
  return target;
}

std::string executableNameOf(const Entry& entry, const std::optional<ShellTarget>& target) {
  if (!entry.Procname.empty() || !target || !target->handler) return entry.Procname;
  return std::string(fileNameOf(target->handler.value()));
}

std::string adoptionName(const Entry& entry, const std::optional<ShellTarget>& target) {
  if (!entry.Adopt) return "";
  if (entry.Procname.empty() && target && target->kind == TargetKind::folder) return "";
  return executableNameOf(entry, target);
}

std::string shownTarget(const ShellTarget& target) {
  const std::string quoted = "'" + target.target + "'";
  switch (target.kind) {
    case TargetKind::document:
      return "the document " + quoted;
    case TargetKind::folder:
      return "the folder " + quoted;
    default:
      return quoted;
  }
}

}  // namespace startlets
