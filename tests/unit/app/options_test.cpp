// The command line: commands, --config in both spellings, and the errors
// that name the argument at fault.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "startlets/app/options.hpp"

namespace startlets {
namespace {

// Both tests in this file feed parseOptions a table of argument lists and read the result it
// returns: this one takes value() of accepted lines, the next takes error().message of refused
// ones. Each row is parsed on its own, so rows can be added or moved without touching the others.
// The argument list is printed with each failed check, which tells the rows apart inside a single
// test.
TEST(Options, CommandsAndConfigInAnyOrder) {
  // Rows are filled by position, so the order of these members is part of the table. The last
  // three have defaults, which lets most rows stop after configFile; a row that needs a later
  // member must spell out those before it, as the --stay rows do with two std::nullopt ahead of
  // true.
  const struct {
    std::vector<std::string> arguments;
    Command command;
    // No value means that --config was not given. An empty name is never expected here, because
    // the next test wants both "--config=" and "--config" followed by "" refused.
    std::optional<std::string> configFile;
    // Empty both for other commands and for --windows without a pattern; only the command tells
    // the two apart. A "*" is expected back as "*", not turned into "no pattern".
    std::optional<std::string> windowsPattern = std::nullopt;
    bool stay = false;
    // Three states: nothing given, --icon (true) and --no-icon (false).
    std::optional<bool> icon = std::nullopt;
  } cases[] = {
      {{}, Command::run, std::nullopt},
      {{"--check"}, Command::check, std::nullopt},
      {{"--register"}, Command::registerAtLogon, std::nullopt},
      {{"--unregister"}, Command::unregisterAtLogon, std::nullopt},
      {{"--version"}, Command::version, std::nullopt},
      {{"--help"}, Command::help, std::nullopt},
      {{"-h"}, Command::help, std::nullopt},
      {{"/?"}, Command::help, std::nullopt},
      {{"--config", "a.json"}, Command::run, "a.json"},
      {{"--config", "my dir\\a.json", "--check"}, Command::check, "my dir\\a.json"},
      {{"--register", "--config=b.json"}, Command::registerAtLogon, "b.json"},
      {{"--config=x=y.json"}, Command::run, "x=y.json"},  // the name may hold "="
      // The word after --config is the file, whatever it looks like.
      {{"--config", "--check"}, Command::run, "--check"},
      {{"--import"}, Command::importLogonItems, std::nullopt},
      {{"--capture", "--config", "c.json"}, Command::capture, "c.json"},
      // --windows takes the next word as its pattern unless it is an option.
      {{"--windows"}, Command::windows, std::nullopt},
      {{"--windows", "note*.exe"}, Command::windows, std::nullopt, "note*.exe"},
      {{"--windows", "*"}, Command::windows, std::nullopt, "*"},
      {{"--windows", "--config", "a.json"}, Command::windows, "a.json"},
      {{"--config", "a.json", "--windows", "x?.exe"}, Command::windows, "a.json", "x?.exe"},
      {{"--windows", "--config=a.json"}, Command::windows, "a.json"},
      // --stay is a flag of a run or of --register, before or after it.
      {{"--stay"}, Command::run, std::nullopt, std::nullopt, true},
      {{"--stay", "--register"}, Command::registerAtLogon, std::nullopt, std::nullopt, true},
      {{"--register", "--config", "a.json", "--stay"},
       Command::registerAtLogon,
       "a.json",
       std::nullopt,
       true},
      {{"--stop", "--config", "a.json"}, Command::stop, "a.json"},
      {{"--apply"}, Command::apply, std::nullopt},
      // --icon and --no-icon go with a run, with or without --stay.
      {{"--icon", "--stay"}, Command::run, std::nullopt, std::nullopt, true, true},
      {{"--no-icon"}, Command::run, std::nullopt, std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    const std::string shown = ::testing::PrintToString(c.arguments);
    auto options = parseOptions(c.arguments);
    // ASSERT rather than EXPECT, since value() below may be read only from a successful result. It
    // ends the test at the first refused row, while the EXPECT lines let the remaining rows run.
    ASSERT_TRUE(options.ok()) << shown << ": " << options.error().message;
    EXPECT_EQ(options.value().command, c.command) << shown;
    EXPECT_EQ(options.value().configFile, c.configFile) << shown;
    EXPECT_EQ(options.value().windowsPattern, c.windowsPattern) << shown;
    EXPECT_EQ(options.value().stay, c.stay) << shown;
    // An optional holding false is not equal to an empty one, so the --no-icon row fails if the
    // parser merely leaves icon unset.
    EXPECT_EQ(options.value().icon, c.icon) << shown;
  }
}

// Compares whole messages, including the argument quoted at the end. When two arguments clash, the
// later one is quoted as typed: '--config=b.json' in full, or '--register' after --check. The
// --stay and --icon rules about commands quote the flag instead, even when it came first, as in
// "--stay --apply". A repeated --config wins over its missing file: "--config=" after "--config
// a.json" is reported as given twice.
TEST(Options, ErrorsNameTheArgumentAtFault) {
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"--config", "a.json", "--config", "b.json"}, "--config given twice: '--config'"},
      {{"--config=a.json", "--config=b.json"}, "--config given twice: '--config=b.json'"},
      {{"--config", "a.json", "--config="}, "--config given twice: '--config='"},
      {{"--check", "--register"}, "one command at a time: '--register'"},
      {{"--check", "--check"}, "one command at a time: '--check'"},
      {{"--help", "--version"}, "one command at a time: '--version'"},
      {{"--config"}, "--config needs a file: '--config FILE'"},
      {{"--check", "--config"}, "--config needs a file: '--config FILE'"},
      {{"--config="}, "--config needs a file: '--config FILE'"},
      {{"--config", ""}, "--config needs a file: '--config FILE'"},
      {{"--bogus"}, "unknown argument '--bogus'"},
      {{"--CHECK"}, "unknown argument '--CHECK'"},  // options are case-sensitive
      {{"--configfile=a.json"}, "unknown argument '--configfile=a.json'"},
      {{"--check", "startlets.json"}, "unknown argument 'startlets.json'"},
      {{""}, "unknown argument ''"},
      // An option after --windows is read as an option, not as the pattern.
      {{"--windows", "-h"}, "one command at a time: '-h'"},
      {{"--windows", "--help"}, "one command at a time: '--help'"},
      {{"--windows", "/?"}, "one command at a time: '/?'"},
      {{"--windows", "-x"}, "unknown argument '-x'"},
      {{"--windows", "a*", "b*"}, "unknown argument 'b*'"},
      {{"--capture", "a*"}, "unknown argument 'a*'"},
      {{"--import", "--capture"}, "one command at a time: '--capture'"},
      {{"--stay", "--stay"}, "--stay given twice: '--stay'"},
      {{"--check", "--stay"}, "--stay goes with a run or --register only: '--stay'"},
      {{"--stay", "--apply"}, "--stay goes with a run or --register only: '--stay'"},
      {{"--stop", "--apply"}, "one command at a time: '--apply'"},
      {{"--icon", "--no-icon"}, "one of --icon and --no-icon, once: '--no-icon'"},
      {{"--icon", "--icon"}, "one of --icon and --no-icon, once: '--icon'"},
      {{"--no-icon", "--check"}, "--no-icon goes with a run only: '--no-icon'"},
      {{"--register", "--icon"}, "--icon goes with a run only: '--icon'"},
      // The first fault is the one reported.
      {{"--bogus", "--check", "--check"}, "unknown argument '--bogus'"},
  };
  for (const auto& c : cases) {
    const std::string shown = ::testing::PrintToString(c.arguments);
    auto options = parseOptions(c.arguments);
    // Guards the next line: error() may be read only when parsing failed, so an accepted row ends
    // the test here.
    ASSERT_FALSE(options.ok()) << shown;
    EXPECT_EQ(options.error().message, c.message) << shown;
  }
}

}  // namespace
}  // namespace startlets
