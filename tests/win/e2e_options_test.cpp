// The command line of the real startlets.exe: --check, --config, --version,
// a bad argument, and the summary line that ends a run.
#include <fstream>

#include "e2e_harness.hpp"

namespace startlets::e2e {
namespace {

// Runs the built program with different command lines in a scratch folder and compares its exit
// status, its two output streams and the main.log it leaves. A test usually writes startlets.json,
// calls runStartlets and then checks; where a program has to be running already, the test starts
// the fixture first, waits for its "ready" line and terminates it at the end. The statuses
// expected are 0 for success, 3 for a config that cannot be read or decoded, 4 when an entry fails
// to start and 5 for bad arguments. What must not appear is checked too, with fileExists, which is
// also true for a folder and counts any failed lookup as missing.
bool fileExists(const std::string& path) {
  return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(OptionsE2e, CheckPrintsThePlanStartsNothingAndKeepsTheLog) {
  Scratch dir;
  // The tick count keeps this copy's name apart from those of other runs, because the process list
  // is later searched by this name and must hold exactly one pid.
  const std::string name = "adopted" + std::to_string(GetTickCount()) + ".exe";
  const std::string fixture = dir.copyOf(windowFixtureExe(), name);
  const std::string fixtureRecord = dir / "fixture.txt";
  DWORD fixturePid = 0;
  OwnedHandle running = startProgram(fixture, "--record \"" + fixtureRecord + "\" --lifetime 30000",
                                     dir.path(), environmentBlock({}), "", "", &fixturePid);
  ASSERT_TRUE(waitForLine(fixtureRecord, "ready"));
  const std::string probe = dir.copyOf(consoleProbeExe(), "checked probe.exe");
  // The first entry has a space in both its path and its flag, so the printed command line has to
  // quote both. The second is matched to the running fixture through procname. Both ask for
  // "close", which --check must not carry out.
  writeWhole(dir / "startlets.json",
             R"({"entries":[{"name":"Starts","path":")" + forwardSlashes(probe) +
                 R"(","flags":["a b"],"action":"close","actiondelay":1500},)"
                 R"({"name":"Adopts","path":")" +
                 forwardSlashes(fixture) + R"(","procname":")" + name + R"(","action":"close"}]})");
  const std::string oldLog = "an earlier run's log\r\nkept byte for byte\r\n";
  writeWhole(dir / "main.log", oldLog);

  // A probe started by mistake would linger, so the process list would show it.
  Output check = runStartlets(
      dir.path(), {"PROBE_RECORD=" + (dir / "probe.txt"), "PROBE_LINGER_MS=60000"}, {}, "--check");
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.err, "");
  // The summary joins path and flag with a plain space, so the flag "a b" is unquoted here; only
  // the "command line" line below it shows where the arguments are divided.
  EXPECT_NE(check.out.find("Entry 1 'Starts': not running, would start '" + forwardSlashes(probe) +
                           " a b'"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("    command line: \"" + forwardSlashes(probe) + "\" \"a b\""),
            std::string::npos)
      << check.out;
  EXPECT_NE(
      check.out.find("Entry 2 'Adopts': already running with pids: " + std::to_string(fixturePid)),
      std::string::npos)
      << check.out;
  EXPECT_EQ(check.log, oldLog);  // main.log neither emptied nor written
  EXPECT_EQ(processesNamed(name), std::vector<DWORD>{fixturePid});  // the list shows what runs
  EXPECT_EQ(processesNamed("checked probe.exe"), std::vector<DWORD>{});
  // A second sign beside the process list: a probe that had started and already ended would be
  // gone from the list but would have left its record.
  EXPECT_FALSE(fileExists(dir / "probe.txt"));
  // A close request would have been handled before the answer to this ping.
  ASSERT_TRUE(pingAndWait(fixtureRecord, handleTitled(fixtureRecord, "fixture 1")));
  EXPECT_EQ(linesStartingWith(readWhole(fixtureRecord), "close"), std::vector<std::string>{});
  // Windows does not delete the file of a running program, so the fixture ends here and not after
  // its 30000 ms, before the scratch folder goes out of scope.
  TerminateProcess(running.get(), 0);
}

TEST(OptionsE2e, CheckReportsDecodingErrorsWithTheirPlace) {
  Scratch dir;
  const struct {
    std::string text, message;
  } cases[] = {
      {"{\n  \"entries\": [\n    {\n      \"name\": \"A\",\n      \"path\": \"C:/x.exe\",\n"
       "      \"action\": \"hide\"\n      \"actiondelay\": 5\n    }\n  ]\n}\n",
       "Error parsing startlets file: invalid character '\"' after object key:value pair at line "
       "7, column 7"},
      {"{\"entries\": [{\"name\": \"A\",\n \"actiondelay\": \"500\"}]}",
       "Error parsing startlets file: cannot decode string into field entries.actiondelay of "
       "type int64 at line 2, column 17"},
  };
  for (const auto& c : cases) {
    writeWhole(dir / "startlets.json", c.text);
    Output check = runStartlets(dir.path(), {}, {}, "--check");
    EXPECT_EQ(check.status, 3);
    EXPECT_EQ(check.out, "");
    // Fatal, because the lines below take the first message, which does not exist if stderr is
    // empty.
    ASSERT_EQ(splitLines(check.err).size(), 1u) << check.err;
    EXPECT_EQ(check.err.rfind(kErrorPrefix, 0), 0u);
    EXPECT_EQ(messages(check.err).at(0), c.message);
    EXPECT_FALSE(fileExists(dir / "main.log"));
  }
}

TEST(OptionsE2e, ConfigWorksInTheFilesFolderWhateverTheCurrentOne) {
  Scratch dir;
  // CreateDirectoryW makes one level only, so conf has to exist before conf\bin.
  CreateDirectoryW(widen(dir / "conf").c_str(), nullptr);
  CreateDirectoryW(widen(dir / "conf\\bin").c_str(), nullptr);
  CreateDirectoryW(widen(dir / "elsewhere").c_str(), nullptr);
  // The probe lies only under conf\bin, so the entry's "bin/relprobe.exe" is found only if it is
  // resolved from the config file's folder.
  dir.copyOf(consoleProbeExe(), "conf\\bin\\relprobe.exe");
  writeWhole(dir / "conf\\my config.json",
             R"({"entries":[{"name":"Rel","path":"bin/relprobe.exe"}]})");
  const std::string record = dir / "record.txt";
  // The option's own path is relative to the current folder, elsewhere, and its quotes keep "my
  // config.json" one argument.
  Output run = runStartlets(dir / "elsewhere", {"PROBE_RECORD=" + record}, {},
                            "--config \"..\\conf\\my config.json\"");
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(waitForLine(record, "done"));
  EXPECT_TRUE(fileExists(dir / "conf\\main.log"));
  EXPECT_FALSE(fileExists(dir / "elsewhere\\main.log"));
  EXPECT_NE(readWhole(dir / "conf\\main.log").find("Processing startlets"), std::string::npos);
}

TEST(OptionsE2e, ConfigNamingADeviceSaysWhatItIsAsTheVariableDoes) {
  Scratch dir;
  // The message of one error line, without its time and source position.
  auto errorOf = [](const Output& run) {
    // Anything but exactly one line is returned whole, so that a failed comparison shows all of
    // stderr.
    const auto lines = splitLines(run.err);
    return lines.size() == 1 ? messageOf(lines[0]) : run.err;
  };
  for (const std::string device : {"NUL", "CON", "nul"}) {
    for (const std::string command : {"", "--check"}) {
      SCOPED_TRACE(device + " " + command);
      const Output byVariable = runStartlets(dir.path(), {"STARTLETS_PATH=" + device}, {}, command);
      const Output byOption =
          runStartlets(dir.path(), {}, {"STARTLETS_PATH"}, command + " --config " + device);
      EXPECT_EQ(byOption.status, 3);
      EXPECT_EQ(byVariable.status, 3);
      EXPECT_EQ(errorOf(byOption), errorOf(byVariable));
      EXPECT_EQ(errorOf(byOption).rfind("Error reading startlets file: open " + device + ": ", 0),
                0u)
          << errorOf(byOption);
      // For CON only the start of the message and its equality between the two ways are required;
      // the full reason is pinned for NUL in both spellings.
      if (device != "CON") {
        EXPECT_EQ(errorOf(byOption), "Error reading startlets file: open " + device +
                                         ": not a regular file (a device)");
      }
    }
  }
}

TEST(OptionsE2e, VersionHelpAndABadArgument) {
  Scratch dir;
  Output version = runStartlets(dir.path(), {}, {}, "--version");
  EXPECT_EQ(version.status, 0);
  // STARTLETS_VERSION is joined to its neighbours by the preprocessor, so the build has to define
  // it as a quoted string literal.
  EXPECT_EQ(version.out, "startlets " STARTLETS_VERSION "\n");
  Output help = runStartlets(dir.path(), {}, {}, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--check"), std::string::npos);
  EXPECT_NE(help.out.find("STARTLETS_PATH"), std::string::npos);

  Output bad = runStartlets(dir.path(), {}, {}, "--bogus");
  EXPECT_EQ(bad.status, 5);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(splitLines(bad.err).at(0), "startlets: unknown argument '--bogus'");
  EXPECT_NE(bad.err.find("Usage: startlets"), std::string::npos);
  // The three runs share one folder, so this covers --version and --help as well as the bad
  // argument.
  EXPECT_FALSE(fileExists(dir / "main.log"));
}

// --output and --force outside --import and --capture are refused as any bad
// argument is: nothing is written, neither the file nor main.log.
TEST(OptionsE2e, OutputWithAnotherCommandIsABadCommandLine) {
  Scratch dir;
  // The message quotes the argument as it was typed: the short form as '-o', the joined form with
  // its value. The third case shows that --import alone does not make --force valid, the fourth
  // that --output may not come last without a file.
  const struct {
    const char* arguments;
    const char* error;
  } cases[] = {
      {"--windows -o listed.json",
       "startlets: --output goes with --import or --capture only: '-o'"},
      {"--output=listed.json",
       "startlets: --output goes with --import or --capture only: "
       "'--output=listed.json'"},
      {"--import --force", "startlets: --force goes with --output only: '--force'"},
      {"--capture --output", "startlets: --output needs a file: '--output FILE'"},
  };
  for (const auto& c : cases) {
    const Output bad = runStartlets(dir.path(), {}, {}, c.arguments);
    EXPECT_EQ(bad.status, 5) << c.arguments;
    EXPECT_EQ(bad.out, "") << c.arguments;
    EXPECT_EQ(splitLines(bad.err).at(0), c.error) << c.arguments;
    EXPECT_NE(bad.err.find("--capture | --import [--output FILE [--force]]"), std::string::npos)
        << bad.err;
    EXPECT_FALSE(fileExists(dir / "listed.json")) << c.arguments;
    EXPECT_FALSE(fileExists(dir / "main.log")) << c.arguments;
  }
}

TEST(OptionsE2e, RunEndsWithASummaryOfWhatHappened) {
  Scratch dir;
  const std::string name = "summed" + std::to_string(GetTickCount()) + ".exe";
  const std::string fixture = dir.copyOf(windowFixtureExe(), name);
  OwnedHandle running =
      startProgram(fixture, "--record \"" + (dir / "f.txt") + "\" --lifetime 30000 --visible 0",
                   dir.path(), environmentBlock({}));
  ASSERT_TRUE(waitForLine(dir / "f.txt", "ready"));
  const std::string probe = dir.copyOf(consoleProbeExe(), "summary_probe.exe");
  // A program file that the system cannot run.
  const std::string broken = dir / "broken.exe";
  writeWhole(broken, "not a program\n");
  // One entry for each outcome the summary counts. "Off" shares the probe with "Started", so if
  // the disabled entry were started too, the count would be 2 started.
  writeWhole(dir / "startlets.json",
             R"({"entries":[{"name":"Adopted","path":")" + forwardSlashes(fixture) +
                 R"(","procname":")" + name + R"("},)" + R"({"name":"Started","path":")" +
                 forwardSlashes(probe) + R"("},)" + R"({"name":"Off","path":")" +
                 forwardSlashes(probe) + R"(","disabled":true},)" + R"({"name":"Fails","path":")" +
                 forwardSlashes(broken) + R"("}]})");
  Output run = runStartlets(dir.path(), {"PROBE_RECORD=" + (dir / "p.txt")});
  EXPECT_EQ(run.status, 4) << run.out;
  const std::string last = messages(run.out).back();
  // The elapsed time differs from run to run, so the text is checked in two parts around it; 12 is
  // the length of "Finished in ".
  EXPECT_EQ(last.substr(0, 12), "Finished in ");
  EXPECT_NE(last.find(" seconds: 4 entries, 1 started, 1 already running, 1 disabled, 1 failed "
                      "to start; 1 error"),
            std::string::npos)
      << last;
  EXPECT_EQ(messages(run.log).back(), last);
  TerminateProcess(running.get(), 0);
}

}  // namespace
}  // namespace startlets::e2e
