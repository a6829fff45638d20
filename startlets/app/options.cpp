#include "startlets/app/options.hpp"

#include <cstddef>
#include <optional>

#include "startlets/text/format.hpp"

namespace startlets {
namespace {

struct CommandOption {
  const char* name;
  Command command;
};
constexpr CommandOption kCommands[] = {
    {"--check", Command::check},
    {"--register", Command::registerAtLogon},
    {"--unregister", Command::unregisterAtLogon},
    {"--import", Command::importLogonItems},
    {"--version", Command::version},
    {"--help", Command::help},
    {"-h", Command::help},
    {"/?", Command::help},
    {"--windows", Command::windows},
    {"--capture", Command::capture},
    {"--stop", Command::stop},
    {"--apply", Command::apply},
};

// An argument that cannot be --windows' pattern: an option ("-h", "--config",
// a mistyped "-x"), or "/?". An executable's name does not start with "-".
bool looksLikeOption(const std::string& argument) {
  return argument.rfind('-', 0) == 0 || argument == "/?";
}

// An option that names a file: "NAME FILE", "NAME=FILE", or the short name
// (if any) and FILE. The word after NAME is the file, whatever it looks like.
struct FileOption {
  const char* name;
  const char* shortName;
};
constexpr FileOption kConfigOption{"--config", nullptr};
constexpr FileOption kOutputOption{"--output", "-o"};

// When arguments[i] is `option`, stores its file in `file` and moves `i`
// past it; nullopt when arguments[i] is another argument.
std::optional<Status> takeFile(const FileOption& option, const std::vector<std::string>& arguments,
                               std::size_t& i, std::optional<std::string>& file) {
  const std::string& argument = arguments[i];
  const std::string name = option.name;
  const bool joined = argument.rfind(name + "=", 0) == 0;
  const bool isShort = option.shortName != nullptr && argument == option.shortName;
  if (argument != name && !joined && !isShort) return std::nullopt;
  if (file) return Status(Error{concat(name, " given twice: '", argument, "'")});
  const std::string spelled = isShort ? option.shortName : option.name;
  const Error missing{concat(spelled, " needs a file: '", spelled, " FILE'")};
  if (joined) {
    file = argument.substr(name.size() + 1);
  } else {
    if (i + 1 == arguments.size()) return Status(missing);
    file = arguments[++i];
  }
  if (file->empty()) return Status(missing);
  return Ok();
}

// Flags: options that take no value and may be given once.
constexpr struct {
  const char* name;
  bool Options::*flag;
} kFlags[] = {
    {"--stay", &Options::stay},
    {"--force", &Options::force},
};

}  // namespace

Result<Options> parseOptions(const std::vector<std::string>& arguments) {
  Options options;
  bool commandGiven = false;
  std::string outputArgument;  // as typed, for the message when it is misplaced
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (auto taken = takeFile(kConfigOption, arguments, i, options.configFile)) {
      if (!*taken) return taken->error();
      continue;
    }
    if (auto taken = takeFile(kOutputOption, arguments, i, options.outputFile)) {
      if (!*taken) return taken->error();
      outputArgument = argument;
      continue;
    }
    if (argument == "--icon" || argument == "--no-icon") {
      if (options.icon) {
        return Error{concat("one of --icon and --no-icon, once: '", argument, "'")};
      }
      options.icon = argument == "--icon";
      continue;
    }
    bool known = false;
    for (const auto& [name, flag] : kFlags) {
      if (argument != name) continue;
      if (options.*flag) return Error{concat(name, " given twice: '", argument, "'")};
      options.*flag = known = true;
    }
    if (known) continue;
    for (const CommandOption& option : kCommands) {
      if (argument != option.name) continue;
      known = true;
      if (commandGiven) return Error{concat("one command at a time: '", argument, "'")};
      commandGiven = true;
      options.command = option.command;
      if (option.command == Command::windows && i + 1 < arguments.size() &&
          !looksLikeOption(arguments[i + 1])) {
        options.windowsPattern = arguments[++i];
      }
    }
    if (!known) return Error{concat("unknown argument '", argument, "'")};
  }
  if (options.stay && options.command != Command::run &&
      options.command != Command::registerAtLogon) {
    return Error{"--stay goes with a run or --register only: '--stay'"};
  }
  if (options.outputFile && options.command != Command::importLogonItems &&
      options.command != Command::capture) {
    return Error{concat("--output goes with --import or --capture only: '", outputArgument, "'")};
  }
  if (options.force && !options.outputFile) {
    return Error{"--force goes with --output only: '--force'"};
  }
  if (options.icon && options.command != Command::run) {
    return Error{concat(*options.icon ? "--icon" : "--no-icon", " goes with a run only: '",
                        *options.icon ? "--icon" : "--no-icon", "'")};
  }
  return options;
}

std::string usageText(const std::string& program) {
  return concat("Usage: ", program, " [--config FILE] [--check | --register | --unregister]\n",
                "       ", program, " [--config FILE] [--register] --stay | --stop | --apply\n",
                "       ", program, " [--config FILE] [--stay] --icon | --no-icon\n", "       ",
                program, " --windows [PATTERN]\n", "       ", program,
                " --capture | --import [--output FILE [--force]]\n", "       ", program,
                " --version | --help\n", "\n",
                "Starts the programs listed in the configuration, or adopts them when they\n"
                "already run, then minimises, closes or clicks their windows.\n"
                "\n"
                "  (no command)    run the configuration and write main.log\n"
                "  --check         print what a run would do; start nothing, touch no window\n"
                "                  and leave main.log as it is\n"
                "  --config FILE   use FILE and work in its folder: relative paths in it and\n"
                "                  main.log are then taken from there\n"
                "  --register      run the configuration (given with --config) at every\n"
                "                  logon of the current user, without a console window\n"
                "  --unregister    stop running it at logon\n"
                "  --stay          after the run, stay resident and put the windows back\n"
                "                  when the monitors change, after sleep, on the hot key\n"
                "  --icon          show an icon in the notification area while resident,\n"
                "                  and a notice when a run had errors (startletsw does so\n"
                "                  without it)\n"
                "  --no-icon       show neither\n"
                "  --stop          end the resident instance of the configuration\n"
                "  --apply         put the windows back now: through the resident\n"
                "                  instance, else once here (nothing is started)\n"
                "  --windows [PATTERN]\n"
                "                  list the monitors and the visible windows (of the\n"
                "                  programs whose file name matches PATTERN, * and ?)\n"
                "  --capture       print a configuration that puts the programs shown now\n"
                "                  back on their monitor, position and state\n"
                "  --import        print a configuration with this user's logon programs\n"
                "                  (Run keys, Startup folders); changes nothing\n"
                "  --output FILE, -o FILE\n"
                "                  --capture and --import: write the configuration to FILE\n"
                "                  (UTF-8) instead, and on standard output only its path\n"
                "  --force         replace FILE when it exists\n"
                "  --version       print the program's name and version\n"
                "  --help          print this text\n"
                "\n"
                "Without --config the configuration is the file named by the environment\n"
                "variable STARTLETS_PATH, else startlets.json in the current folder.\n"
                "\n"
                "Exit status: 0 done; 1 main.log or the --output file could not be\n"
                "written; 2 the windowing functions could not be bound; 3 the configuration\n"
                "could not be read, decoded or checked; 4 the run completed with errors, or\n"
                "--import left an item out; 5 bad command line, or the --output file exists\n"
                "(give --force); 6 the logon registration failed.\n"
                "\n"
                "Full reference: README.md, beside this program in the release zip.\n");
}

}  // namespace startlets
