/*
 * Turns a shortcut path into something a process can be started from, and puts show commands into
 * words. resolveShortcutOf reads the shortcut through System, and unstartableTarget checks the
 * target it found against the file system. The show-command functions work on plain values and
 * touch no files; showCommandText builds on startStateOfShowCommand.
 */
#include "startlets/launch/shortcut.hpp"

#include <cstdint>

#include "startlets/launch/expand_variables.hpp"
#include "startlets/text/case_fold.hpp"
#include "startlets/text/format.hpp"

namespace startlets {

bool isShortcutPath(std::string_view path) {
  constexpr std::string_view kExtension = ".lnk";
  // Strictly greater, so a bare ".lnk" is no shortcut; the size is tested first because the
  // subtraction would wrap on a shorter path.
  return path.size() > kExtension.size() &&
         equalIgnoringCase(path.substr(path.size() - kExtension.size()), kExtension);
}

Result<ShortcutTarget> resolveShortcutOf(System& system, const std::string& path) {
  Result<ShortcutTarget> shortcut = system.resolveShortcut(path);
  if (!shortcut) return Error{concat("shortcut ", path, ": ", shortcut.error().message)};
  if (shortcut.value().target.empty()) {
    return Error{concat("shortcut ", path, ": it names no program file")};
  }
  // Only the working directory is expanded here; the target and the arguments stay as the system
  // gave them.
  shortcut.value().workdir = expandVariables(shortcut.value().workdir, system);
  return shortcut;
}

std::optional<Error> unstartableTarget(System& system, const std::string& path,
                                       const ShortcutTarget& shortcut) {
  const auto fault = [&](std::string_view why) {
    return Error{concat("shortcut ", path, ": its target ", shortcut.target, " ", why)};
  };
  switch (system.fileKind(shortcut.target)) {
    case FileKind::missing:
      return fault("does not exist");
    case FileKind::directory:
      return fault("is a folder, not a program");
    case FileKind::file:
      break;
  }
  // Tested after the file kind, so a ".lnk" target that does not exist is reported as missing.
  if (isShortcutPath(shortcut.target)) {
    return fault("is another shortcut, which cannot be started as a program");
  }
  return std::nullopt;
}

std::optional<int> showCommandOfShortcutHeader(std::string_view bytes) {
  // HeaderSize 0x4C, then the class identifier 00021401-0000-0000-C000-000000000046.
  static constexpr unsigned char kStart[] = {0x4C, 0, 0,    0, 0x01, 0x14, 0x02, 0, 0, 0,
                                             0,    0, 0xC0, 0, 0,    0,    0,    0, 0, 0x46};
  constexpr std::size_t kHeaderSize = 0x4C;
  constexpr std::size_t kShowCommandAt = 60;
  // Covers every index below: the show command ends at byte 63 of the 76.
  if (bytes.size() < kHeaderSize) return std::nullopt;
  for (std::size_t i = 0; i < sizeof kStart; ++i) {
    if (static_cast<unsigned char>(bytes[i]) != kStart[i]) return std::nullopt;
  }
  std::uint32_t value = 0;
  // Goes from the highest byte down: 07 00 00 00 is read as 0, 0, 0 and then 7.
  for (std::size_t i = 4; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[kShowCommandAt + i]);
  }
  if (value == kShowMaximized || value == kShowMinNoActive) return static_cast<int>(value);
  return kShowNormal;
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
  // Tested first because the start state is "" for normal and for unknown numbers alike.
  if (showCommand == kShowNormal) return "normal";
  const std::string_view state = startStateOfShowCommand(showCommand);
  if (state == "minimized") return "minimised";
  if (state == "maximized") return "maximised";
  return concat(showCommand);
}

}  // namespace startlets
