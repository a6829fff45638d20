#include "startlets/launch/shortcut.hpp"

#include "startlets/text/case_fold.hpp"
#include "startlets/text/format.hpp"

namespace startlets {

bool isShortcutPath(std::string_view path) {
  constexpr std::string_view kExtension = ".lnk";
  return path.size() > kExtension.size() &&
         equalIgnoringCase(path.substr(path.size() - kExtension.size()), kExtension);
}

Result<ShortcutTarget> resolveShortcutOf(System& system, const std::string& path) {
  Result<ShortcutTarget> shortcut = system.resolveShortcut(path);
  if (!shortcut) return Error{concat("shortcut ", path, ": ", shortcut.error().message)};
  if (shortcut.value().target.empty()) {
    return Error{concat("shortcut ", path, ": it names no program file")};
  }
  return shortcut;
}

std::string_view startStateOfShowCommand(int showCommand) {
  switch (showCommand) {
    case kShowMinimized:
    case kShowMinNoActive:
      return "minimized";
    case kShowMaximized:
      return "maximized";
    default:
      return "";
  }
}

std::string showCommandText(int showCommand) {
  if (showCommand == kShowNormal) return "normal";
  const std::string_view state = startStateOfShowCommand(showCommand);
  if (state == "minimized") return "minimised";
  if (state == "maximized") return "maximised";
  return concat(showCommand);
}

}  // namespace startlets
