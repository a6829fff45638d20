// The command line: what the user asked for. With no arguments the program
// runs the configuration, as it always did.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "startlets/result.hpp"

namespace startlets {

enum class Command {
  run,                // no command: start and tame the configured programs
  check,              // --check: print what a run would do, touch nothing
  registerAtLogon,    // --register: run the configuration at every logon
  unregisterAtLogon,  // --unregister: stop doing that
  importLogonItems,   // --import: print the user's logon programs as a configuration
  version,            // --version
  help,               // --help
  windows,            // --windows [PATTERN]: list the monitors and windows
  capture,            // --capture: print a configuration of the desktop as it is
  stop,               // --stop: end the resident instance of the configuration
  apply,              // --apply: put the windows back now (through the resident instance)
};

struct Options {
  Command command = Command::run;
  // --config FILE: the configuration to use; the program then works in the
  // file's folder. Unset: "STARTLETS_PATH", else "startlets.json".
  std::optional<std::string> configFile;
  // --windows PATTERN: only the windows of executables matching PATTERN.
  std::optional<std::string> windowsPattern;
  // --stay: after the run, stay resident and keep the layout (with a run or
  // --register only).
  bool stay = false;
  // --icon / --no-icon: show the icon in the notification area (and the
  // notices) or not, with a run only; unset: the windowless program shows
  // it, the console program does not.
  std::optional<bool> icon;
};

// Parses the arguments after the program name. Options may come in any
// order; "--config" takes the next argument (or "--config=FILE"), and
// "--windows" the next one as its pattern unless it starts with "-" or is
// "/?" (then it is read as an option). Two commands, a repeated option,
// "--stay" with a command other than a run or --register, "--icon" or
// "--no-icon" with a command other than a run, or anything
// unknown is an error whose message names the argument.
Result<Options> parseOptions(const std::vector<std::string>& arguments);

// The text of --help; `program` is the name the user typed.
std::string usageText(const std::string& program);

}  // namespace startlets
