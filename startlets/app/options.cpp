/*
 * Turns the argument list into one Options value in a single pass from left to right, then checks
 * the combinations that can only be judged once the whole line is read. An argument is tried as
 * --config, --stay, an icon switch and last as a command from a table, and the first problem ends
 * the parse with an error. An option that takes a value moves the loop index past it. The help
 * text is kept apart from the table, so a new command needs a row there and its own lines of help.
 */
#include "startlets/app/options.hpp"

#include "startlets/text/format.hpp"

namespace startlets {
namespace {

struct CommandOption {
  const char* name;
  Command command;
};
// Several names may share a command, as --help, -h and /? do. The names themselves must differ:
// the search in parseOptions does not stop at a match, so a second row with the same name would be
// refused as a second command.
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
  // rfind from position 0 can match only at the start, so this is a prefix test. An empty argument
  // is not an option and is accepted as a pattern.
  return argument.rfind('-', 0) == 0 || argument == "/?";
}

}  // namespace

Result<Options> parseOptions(const std::vector<std::string>& arguments) {
  Options options;
  bool commandGiven = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--config" || argument.rfind("--config=", 0) == 0) {
      // This asks whether a file is already stored, so the two spellings exclude each other:
      // "--config a.json --config=b.json" fails at the second.
      if (options.configFile) return Error{concat("--config given twice: '", argument, "'")};
      if (argument == "--config") {
        if (i + 1 == arguments.size()) return Error{"--config needs a file: '--config FILE'"};
        // The next argument is taken whatever it looks like, so "--config --check" names a file
        // called "--check". The increment keeps the loop from reading it again.
        options.configFile = arguments[++i];
      } else {
        // "--config=" is 9 characters long, so "--config=a.json" leaves "a.json".
        options.configFile = argument.substr(9);
      }
      // Catches both an empty next argument and a bare "--config=".
      if (options.configFile->empty()) return Error{"--config needs a file: '--config FILE'"};
      continue;
    }
    if (argument == "--stay") {
      if (options.stay) return Error{"--stay given twice: '--stay'"};
      options.stay = true;
      continue;
    }
    if (argument == "--icon" || argument == "--no-icon") {
      // Tests whether a choice was made, not which one: after --no-icon the optional holds false
      // and still counts as given.
      if (options.icon) {
        return Error{concat("one of --icon and --no-icon, once: '", argument, "'")};
      }
      options.icon = argument == "--icon";
      continue;
    }
    bool known = false;
    for (const CommandOption& option : kCommands) {
      if (argument != option.name) continue;
      known = true;
      if (commandGiven) return Error{concat("one command at a time: '", argument, "'")};
      commandGiven = true;
      options.command = option.command;
      if (option.command == Command::windows && i + 1 < arguments.size() &&
          !looksLikeOption(arguments[i + 1])) {
        // The reference argument still names "--windows" after the index moves, so the remaining
        // table rows are compared with the command and not with the pattern.
        options.windowsPattern = arguments[++i];
      }
    }
    if (!known) return Error{concat("unknown argument '", argument, "'")};
  }
  // This waits until the loop is done because --stay may come before its command. The command
  // starts as run, so --stay alone passes.
  if (options.stay && options.command != Command::run &&
      options.command != Command::registerAtLogon) {
    return Error{"--stay goes with a run or --register only: '--stay'"};
  }
  // The condition asks whether either switch was given, so --no-icon with --check is refused too;
  // the value only picks the name for the message.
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
                program, " --windows [PATTERN] | --capture\n", "       ", program, " --import\n",
                "       ", program, " --version | --help\n", "\n",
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
                "  --version       print the program's name and version\n"
                "  --help          print this text\n"
                "\n"
                "Without --config the configuration is the file named by the environment\n"
                "variable STARTLETS_PATH, else startlets.json in the current folder.\n"
                "\n"
                "Exit status: 0 done; 1 main.log could not be created; 2 the windowing\n"
                "functions could not be bound; 3 the configuration could not be read,\n"
                "decoded or checked; 4 the run completed with errors, or --import left\n"
                "an item out; 5 bad command line; 6 the logon registration failed.\n"
                "\n"
                "Full reference: README.md, beside this program in the release zip.\n");
}

}  // namespace startlets
