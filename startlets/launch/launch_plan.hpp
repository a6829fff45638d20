// Everything about starting an entry's program, worked out before anything
// is started: the program file, the command line, the working directory, the
// environment block and the command text the log shows, or the reason the
// start cannot happen. The runner only logs the plan and starts it; a check
// of the configuration prints it without starting anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "startlets/config/records.hpp"
#include "startlets/launch/target_kind.hpp"
#include "startlets/platform/system.hpp"
#include "startlets/result.hpp"

namespace startlets {

// The longest working directory, in UTF-16 units, that the system accepts,
// counted once made absolute.
inline constexpr std::size_t kMaxWorkdirLength = 258;
// The longest command line, in UTF-16 units, without its terminating zero.
inline constexpr std::size_t kMaxCommandLineLength = 32766;

// The entry's working directory as the start sees it.
struct WorkdirPlan {
  enum class State {
    exists,   // the program starts there
    missing,  // a warning; the program starts in the system's own directory
    refused,  // holds a NUL character: the start fails (see LaunchPlan::failure)
  };
  std::string cleaned;  // the configured directory, cleaned lexically
  State state = State::missing;
};

// The entry's shortcut as the start sees it.
struct ShortcutPlan {
  std::string path;  // the shortcut file, with the variables expanded
  ShortcutTarget resolved;
  bool workdirApplies = false;      // its working directory is the start's
  bool showCommandApplies = false;  // its show command is the start's
};

struct LaunchPlan {
  // "Not running, starting with command '<commandText>'": the program (the
  // resolved full path for a bare file name, the expanded path otherwise),
  // the text passed as written and the expanded arguments, each after one
  // space, without quoting.
  std::string commandText;
  // Set when the entry names a working directory, or its shortcut does.
  std::optional<WorkdirPlan> workdir;
  // Set when the entry's path is a shortcut that resolved.
  std::optional<ShortcutPlan> shortcut;
  // Set when the entry's path is a document, folder or URL: the shell opens
  // it with `open`, and `launch` stays empty.
  std::optional<ShellTarget> shellTarget;
  ShellOpenRequest open;
  // Why the start must fail; `launch` is then incomplete.
  std::optional<Error> failure;
  ProcessLaunch launch;
};

// The show state that a started program is asked to take for a `startstate`
// value: nullopt for "" (the system's default), SW_SHOWNORMAL for "normal",
// SW_SHOWMINNOACTIVE for "minimized" (the focus stays where it is) and
// SW_SHOWMAXIMIZED for "maximized". Any other value is the error
// "startstate: '<value>' is not ...".
Result<std::optional<std::uint16_t>> startShowCommand(std::string_view startState);

// Plans the start of `entry` against the system as it is now, with the
// environment variables in its path, working directory, command-line text
// and arguments expanded first (unless its "expand" is false). Only reads
// the environment, the file system and shortcut files. The command line is
// the program, quoted, then the entry's "commandline" as written, then each
// flag quoted. A path that is a shortcut (launch/shortcut.hpp) is resolved
// after the expansion; the shortcut's target then takes the place of the
// path, its arguments come first after the program, and its working
// directory and show command apply when the entry sets no working directory
// and no start state. A target that does not exist, is a folder or is
// another shortcut is a failure of the plan (unstartableTarget).
// A document, folder or URL (launch/target_kind.hpp) is opened through the
// shell instead: the command text shows it, with the arguments; the
// parameters are the "commandline" as written and the quoted flags, and the
// working directory and start state apply as for a program.
// `startShow` is the entry's "startstate" as startShowCommand read it.
LaunchPlan planLaunch(System& system, const Entry& entry, std::optional<std::uint16_t> startShow);
// The same with the entry's shell target as shellTargetOf worked it out
// (nullopt: a program or a shortcut), for a caller that looked it up already
// to adopt by the associated program: the association is asked once.
LaunchPlan planLaunch(System& system, const Entry& entry, std::optional<std::uint16_t> startShow,
                      std::optional<ShellTarget> shellTarget);

// `text` with every NUL character written as "\u0000", for messages about a
// value that holds one.
std::string visibleNul(const std::string& text);

}  // namespace startlets
