// --import against the test bed's real registry and shell: values added
// with reg.exe to the user's and the machine's Run keys (both views), a
// shortcut made through the shell's link object and a plain file in the
// user's Startup folder, items switched off through StartupApproved. The
// output names each item with the right fields, is a configuration that
// --check passes, and leaves the logon registration out; items that cannot
// be read are lines on standard error with exit status 4. A shortcut as an
// entry's path starts its target with the shortcut's arguments, working
// directory and show command.
#include <objbase.h>
#include <shlobj.h>

#include "program_runs.hpp"
#include "startlets/config/config_writer.hpp"
#include "startlets/config/decode.hpp"

namespace startlets::e2e {
namespace {

// The Run keys are spelled as reg.exe takes them and as --import names them in its output, since
// the same constants build the expected text. Another hive abbreviation or letter case would break
// those comparisons.
constexpr const char* kUserRun =
    R"(HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run)";
constexpr const char* kMachineRun =
    R"(HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Run)";
// The 32-bit view's key by its own path, so that clear() can delete it: RegDeleteTreeW takes no
// flag that selects a view.
constexpr const char* kMachineRun32 =
    R"(HKEY_LOCAL_MACHINE\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Run)";
// Goes between a hive's name and one of "Run", "Run32" or "StartupFolder", hence the backslash at
// both ends.
constexpr const char* kApproved =
    R"(\Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\)";
// What the shell's link object of the test bed (Wine's) says of a file
// that is no shortcut.
constexpr const char* kBrokenShortcutMessage = "Call failed.";
// Hex digits as reg.exe takes them for REG_BINARY: 24 digits make 12 bytes. The two values differ
// in the first byte only, 02 against 03, and the items given kOff are the ones expected with
// "disabled".
constexpr const char* kOn = "020000000000000000000000";
constexpr const char* kOff = "030000000000000000000000";

// The path of a shell folder, which KF_FLAG_CREATE makes when it does not exist yet, so that a
// test can put files there at once. A failed call fails the test but does not stop it.
std::string knownFolder(const KNOWNFOLDERID& id) {
  PWSTR path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path);
  EXPECT_TRUE(SUCCEEDED(result)) << result;
  const std::string text = SUCCEEDED(result) ? narrow(path) : "";
  // The shell allocates the path and the caller frees it, after a failed call too; freeing a null
  // pointer does nothing. The text was taken from it before.
  CoTaskMemFree(path);
  return text;
}

// Runs reg.exe as a user would type it; the test fails when it does.
void reg(const std::vector<std::string>& arguments) {
  Scratch dir;
  Output run = runProgram("C:\\windows\\system32\\reg.exe", arguments, dir.path());
  // EXPECT, not ASSERT: the failure is recorded here and the calling test goes on, so its later
  // expectations may fail as a consequence.
  EXPECT_EQ(run.status, 0) << run.out << run.err;
}

// Sets one value with "reg add". /f keeps reg.exe from asking before it overwrites a value, which
// would wait for an answer. `view` picks the 64-bit or the 32-bit registry; for REG_BINARY, `data`
// is a string of hex digits.
void addValue(const std::string& key, const std::string& name, const std::string& type,
              const std::string& data, const char* view = "/reg:64") {
  reg({"add", key, "/v", name, "/t", type, "/d", data, "/f", view});
}

// Deletes the plain files directly in `folder` and leaves its subfolders alone. A folder that
// cannot be listed counts as empty.
void deleteFilesIn(const std::string& folder) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(widen(folder + "\\*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // The entries "." and ".." carry the directory attribute as well, so this condition skips them
    // too.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      DeleteFileW(widen(folder + "\\" + narrow(data.cFileName)).c_str());
    }
  } while (FindNextFileW(search, &data));
  FindClose(search);
}

// The test bed's prefix is the tests' own: each test starts with empty Run
// keys, StartupApproved keys and Startup folders, and leaves them so.
class ImportE2e : public ::testing::Test {
 protected:
  // Clearing before the test as well as after it keeps out what an aborted run left behind,
  // because TearDown does not run when the process is killed.
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  static void clear() {
    // The results are not looked at: a key that no test has written since the last clearing is
    // simply not there.
    for (const char* run : {kUserRun, kMachineRun, kMachineRun32}) {
      RegDeleteTreeW(rootOf(run), widen(subkeyOf(run)).c_str());
    }
    for (const char* hive : {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"}) {
      const std::string approved = std::string(hive) + kApproved;
      RegDeleteTreeW(rootOf(approved), widen(subkeyOf(approved)).c_str());
    }
    deleteFilesIn(knownFolder(FOLDERID_Startup));
    deleteFilesIn(knownFolder(FOLDERID_CommonStartup));
  }
  // Anything that does not start with HKEY_CURRENT_USER counts as the machine's hive, so a key
  // must be given with its long hive name: "HKCU\..." would end up in HKEY_LOCAL_MACHINE.
  static HKEY rootOf(const std::string& key) {
    return key.rfind("HKEY_CURRENT_USER", 0) == 0 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  }
  // What follows the first backslash: "HKEY_CURRENT_USER\Software\X" gives "Software\X", the form
  // that the registry functions take beside a root handle.
  static std::string subkeyOf(const std::string& key) { return key.substr(key.find('\\') + 1); }

  // Has the make_shortcut fixture write the link `file` to `target`; `options` go to it unchanged.
  // The ASSERT leaves only this function, so after a failure the calling test still continues
  // without its shortcut.
  void makeShortcut(const std::string& file, const std::string& target,
                    const std::vector<std::string>& options = {}) {
    std::vector<std::string> arguments = {file, target};
    arguments.insert(arguments.end(), options.begin(), options.end());
    Output made =
        runProgram(testDirectory() + "\\fixtures\\make_shortcut.exe", arguments, dir.path());
    ASSERT_EQ(made.status, 0) << made.err;
  }

  Scratch dir;
  // Initialised when the fixture object is built, before SetUp runs, so the folder exists by the
  // time clear() and the test body use it.
  const std::string startup = knownFolder(FOLDERID_Startup);
};

// One entry as the configuration writer lays it out, for comparison as text. Values must be JSON
// already, quotes included; the fields stay in the order given, which is why they are a list of
// pairs and not a map. No comma or newline follows the closing brace: the caller adds what
// separates or ends the entries.
std::string entryText(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string text = "    {";
  const char* separator = "\n";
  // The separator goes before each field: a bare newline before the first, a comma and a newline
  // before the others, so that none trails after the last.
  for (const auto& [key, value] : fields) {
    text += separator + std::string("      \"") + key + "\": " + value;
    separator = ",\n";
  }
  return text + "\n    }";
}

TEST_F(ImportE2e, EveryLogonItemBecomesAnEntryThatTheCheckPasses) {
  // Beside the test program and not in the scratch directory, because another test reads it later.
  // Deleting it first keeps an earlier run's file from passing for this one's if the test stops
  // early.
  const std::string output = testDirectory() + "\\import-output.json";
  DeleteFileW(widen(output).c_str());
  const std::string apps = dir / "My Apps";
  ASSERT_TRUE(CreateDirectoryW(widen(apps).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(widen(dir / "work").c_str(), nullptr));
  // Both the folder and the file name hold a space, so a command line that is cut at the wrong
  // space shows up as a wrong "path".
  const std::string probeApp = dir.copyOf(consoleProbeExe(), "My Apps\\probe app.exe");
  const std::string tool = dir.copyOf(consoleProbeExe(), "tool.exe");
  const std::string plain = startup + "\\plain tool.exe";
  ASSERT_TRUE(CopyFileW(widen(consoleProbeExe()).c_str(), widen(plain).c_str(), FALSE));
  // The entry keeps the .lnk itself as its path, so the arguments and the working directory do not
  // appear in the imported text; --check shows them further down. Show command 7 is expected as
  // the start state "minimized".
  makeShortcut(startup + "\\Probe.lnk", probeApp,
               {"--arguments", R"(--from-link "x y")", "--workdir", dir / "work", "--show", "7"});

  addValue(kUserRun, "Quoted", "REG_SZ", "\"" + probeApp + "\" --from-run \"a b\"");
  // The path has spaces but no quotes. The expected entry still takes everything up to "probe
  // app.exe" as the path and leaves "--unquoted" as the only flag.
  addValue(kUserRun, "Unquoted", "REG_SZ", probeApp + " --unquoted");
  // The variable must come out as the text %TEMP%, not as its value at the time of the import.
  addValue(kUserRun, "Expand", "REG_EXPAND_SZ", "\"" + tool + "\" --dir %TEMP%");
  // The logon registration itself: it is missing from the expected text below, and the query after
  // the import shows that the value stays in the registry.
  addValue(kUserRun, "startlets", "REG_SZ", "\"C:\\Tools\\startletsw.exe\" --config x.json");
  addValue(kMachineRun, "Machine64", "REG_SZ", "\"" + tool + "\" --machine 64");
  addValue(kMachineRun32, "Machine32", "REG_SZ", "\"" + tool + "\" --machine 32", "/reg:32");
  const std::string userApproved = std::string("HKEY_CURRENT_USER") + kApproved;
  const std::string machineApproved = std::string("HKEY_LOCAL_MACHINE") + kApproved;
  // An item marked as on (Quoted, Probe.lnk) and an item with no mark at all (Expand, Machine64,
  // plain tool.exe) are both expected without "disabled".
  addValue(userApproved + "Run", "Quoted", "REG_BINARY", kOn);
  addValue(userApproved + "Run", "Unquoted", "REG_BINARY", kOff);
  // The state of a 32-bit Run value is under the name Run32, written in the 64-bit view like the
  // others, while the value itself went in through /reg:32.
  addValue(machineApproved + "Run32", "Machine32", "REG_BINARY", kOff);
  addValue(userApproved + "StartupFolder", "Probe.lnk", "REG_BINARY", kOn);

  Output imported = runProgram(startletsExe(), {"--import"}, dir.path());
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.err, "");
  const auto from = [](const std::string& where) { return jsonString("Imported from " + where); };
  const std::string off = "; switched off in the Startup tab";
  // The whole output is compared, so the order is part of the expectation: the user's Run key, the
  // machine's, its 32-bit one, then the Startup folder. Within each source the names are sorted
  // without regard to case: Expand comes first although it was added third, and "plain tool.exe"
  // precedes "Probe".
  const std::string expected =
      "{\n  \"$schema\": \"./startlets.schema.json\",\n  \"entries\": [\n" +
      entryText({{"name", "\"Expand\""},
                 {"path", jsonString(tool)},
                 {"procname", "\"tool.exe\""},
                 {"flags", R"(["--dir", "%TEMP%"])"},
                 {"comment", from("the value 'Expand' of " + std::string(kUserRun))}}) +
      ",\n" +
      entryText({{"name", "\"Quoted\""},
                 {"path", jsonString(probeApp)},
                 {"procname", "\"probe app.exe\""},
                 {"flags", R"(["--from-run", "a b"])"},
                 {"comment", from("the value 'Quoted' of " + std::string(kUserRun))}}) +
      ",\n" +
      entryText({{"name", "\"Unquoted\""},
                 {"path", jsonString(probeApp)},
                 {"disabled", "true"},
                 {"procname", "\"probe app.exe\""},
                 {"flags", R"(["--unquoted"])"},
                 {"comment", from("the value 'Unquoted' of " + std::string(kUserRun) + off)}}) +
      ",\n" +
      entryText({{"name", "\"Machine64\""},
                 {"path", jsonString(tool)},
                 {"procname", "\"tool.exe\""},
                 {"flags", R"(["--machine", "64"])"},
                 {"comment", from("the value 'Machine64' of " + std::string(kMachineRun))}}) +
      ",\n" +
      entryText(
          {{"name", "\"Machine32\""},
           {"path", jsonString(tool)},
           {"disabled", "true"},
           {"procname", "\"tool.exe\""},
           {"flags", R"(["--machine", "32"])"},
           {"comment", from("the value 'Machine32' of " + std::string(kMachineRun32) + off)}}) +
      ",\n" +
      entryText({{"name", "\"plain tool.exe\""},
                 {"path", jsonString(plain)},
                 {"procname", "\"plain tool.exe\""},
                 {"comment", from("plain tool.exe in the Startup folder " + startup)}}) +
      ",\n" +
      entryText({{"name", "\"Probe\""},
                 {"path", jsonString(startup + "\\Probe.lnk")},
                 {"procname", "\"probe app.exe\""},
                 {"startstate", "\"minimized\""},
                 {"comment", from("Probe.lnk in the Startup folder " + startup)}}) +
      "\n  ]\n}\n";
  EXPECT_EQ(imported.out, expected);
  // For the schema test, which runs after this program (tests/CMakeLists.txt).
  writeWhole(output, imported.out);

  // Nothing changed: the registration is still there.
  EXPECT_EQ(runProgram("C:\\windows\\system32\\reg.exe", {"query", kUserRun, "/v", "startlets"},
                       dir.path())
                .status,
            0);

  // The imported file passes the check, which shows what the shortcut resolves to.
  writeWhole(dir / "startlets.json", imported.out);
  Output check = runProgram(startletsExe(), {"--check", "--config", "startlets.json"}, dir.path());
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.err, "");
  // Probe is the seventh entry of the expected text above, hence "Entry 7". The summary line shows
  // the program's path without quotes although it holds spaces, while the shortcut's arguments
  // keep theirs.
  const std::string shortcutLines =
      "Entry 7 'Probe': not running, would start '" + probeApp +
      " --from-link \"x y\"'\n"
      "    shortcut '" +
      startup +
      "\\Probe.lnk' resolves to\n"
      "        target: " +
      probeApp +
      "\n"
      "        arguments: --from-link \"x y\"\n"
      "        working directory: " +
      (dir / "work") +
      "\n"
      "        show command: minimised (the entry's startstate applies)\n"
      "    program: " +
      probeApp + "\n";
  EXPECT_NE(check.out.find(shortcutLines), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("Entry 3 'Unquoted': disabled\n"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("Entry 6 'plain tool.exe': not running, would start '" + plain + "'\n"),
            std::string::npos)
      << check.out;
}

// Items that cannot be read must not spoil the output: standard output stays a configuration that
// decodes, here with the one good item, while status 4 and a line for each item report the rest.
TEST_F(ImportE2e, UnreadableItemsGoToStandardErrorAndTheRestIsStillAConfiguration) {
  const std::string tool = dir.copyOf(consoleProbeExe(), "tool.exe");
  writeWhole(startup + "\\Broken.lnk", "this is not a shortcut");
  addValue(kUserRun, "Empty", "REG_SZ", "");
  addValue(kUserRun, "Number", "REG_DWORD", "5");
  addValue(kUserRun, "Tool", "REG_SZ", "\"" + tool + "\"");

  Output imported = runProgram(startletsExe(), {"--import"}, dir.path());
  EXPECT_EQ(imported.status, 4);
  // The registry values come first, by name, and the Startup folder after them, although
  // Broken.lnk was written before any value.
  EXPECT_EQ(splitLines(imported.err),
            (std::vector<std::string>{
                "startlets: left out the value 'Empty' of " + std::string(kUserRun) +
                    ": the value is empty",
                "startlets: left out the value 'Number' of " + std::string(kUserRun) +
                    ": it is not a text value",
                "startlets: left out Broken.lnk in the Startup folder " + startup + ": shortcut " +
                    startup + "\\Broken.lnk: " + kBrokenShortcutMessage,
            }));
  Result<Startlets> decoded = decodeStartlets(imported.out);
  ASSERT_TRUE(decoded) << decoded.error().message << "\n" << imported.out;
  ASSERT_TRUE(decoded.value().Entries);
  // Has to be an ASSERT: the next line reads the first entry, which an empty list does not have.
  ASSERT_EQ(decoded.value().Entries->size(), 1u) << imported.out;
  EXPECT_EQ(decoded.value().Entries->at(0).Path, tool);
}

// A stale item (its program uninstalled) is written disabled, with a line
// on standard error and status 4; it no longer stops every run at the path
// check. Items that can never start are left out with a line.
TEST_F(ImportE2e, StaleItemsAreWrittenDisabledAndTheImportedFileRuns) {
  const std::string tool = dir.copyOf(consoleProbeExe(), "tool.exe");
  // The program exists while the shortcut to it is made and is deleted afterwards, which leaves a
  // link whose target is gone, as after an uninstallation.
  const std::string gone = dir.copyOf(consoleProbeExe(), "gone.exe");
  makeShortcut(startup + "\\Stale.lnk", gone);
  ASSERT_TRUE(DeleteFileW(widen(gone).c_str()));
  makeShortcut(startup + "\\Folder.lnk", dir.path());
  writeWhole(startup + "\\News.url", "[InternetShortcut]\r\nURL=http://127.0.0.1:9/\r\n");
  writeWhole(startup + "\\app.ini", "[app]\r\n");
  // Unquoted, with spaces and with no such program, so nothing tells where the path ends. That is
  // why the entry expected below has an empty "path" and keeps the whole text in its comment.
  const std::string stale = R"(C:\Program Files\Old App\old.exe /tray)";
  addValue(kUserRun, "Old", "REG_SZ", stale);
  addValue(kUserRun, "Tool", "REG_SZ", "\"" + tool + "\"");

  Output imported = runProgram(startletsExe(), {"--import"}, dir.path());
  EXPECT_EQ(imported.status, 4) << imported.err;
  const std::string where = " in the Startup folder " + startup;
  // "wrote ... disabled" is for an item whose program is missing, "left out" for one that is not
  // written at all. Files follow the registry value and are sorted without regard to case, app.ini
  // before Folder.lnk. Tool is fine and gets no line.
  EXPECT_EQ(splitLines(imported.err),
            (std::vector<std::string>{
                "startlets: wrote the value 'Old' of " + std::string(kUserRun) +
                    " disabled: its program does not exist: " + stale,
                "startlets: left out app.ini" + where +
                    ": it is no program that startlets can start (only programs, .bat and .cmd "
                    "files and shortcuts)",
                "startlets: left out Folder.lnk" + where + ": shortcut " + startup +
                    "\\Folder.lnk: its target " + dir.path() + " is a folder, not a program",
                "startlets: left out News.url" + where +
                    ": it is no program that startlets can start (only programs, .bat and .cmd "
                    "files and shortcuts)",
                "startlets: wrote Stale.lnk" + where + " disabled: its target " + gone +
                    " does not exist",
            }));
  const std::string from = "Imported from the value 'Old' of " + std::string(kUserRun);
  EXPECT_NE(imported.out.find(entryText({{"name", "\"Old\""},
                                         {"path", "\"\""},
                                         {"disabled", "true"},
                                         {"comment", jsonString(from +
                                                                "; disabled: its program does "
                                                                "not exist: " +
                                                                stale)}})),
            std::string::npos)
      << imported.out;

  // The imported file runs: the stale entries are reported disabled, the
  // tool is started.
  writeWhole(dir / "startlets.json", imported.out);
  Output check = runProgram(startletsExe(), {"--check", "--config", "startlets.json"}, dir.path());
  EXPECT_EQ(check.status, 0) << check.err;
  // The items left out take no number: the file holds Old, Tool and Stale as entries 1 to 3.
  EXPECT_NE(check.out.find("Entry 1 'Old': disabled\n"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("Entry 3 'Stale': disabled\n"), std::string::npos) << check.out;
  const std::string record = dir / "probe.txt";
  Output run = runStartlets(dir.path(), {"PROBE_RECORD=" + record});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // The probe runs on by itself after startlets has ended, so its record has to be waited for.
  EXPECT_TRUE(waitForLine(record, "done"));
  // Tool is the one started; Old and Stale are the two disabled.
  EXPECT_NE(run.out.find(" 1 started, 0 already running, 2 disabled, 0 failed to start; 0 errors"),
            std::string::npos)
      << run.out;
}

// --output in each spelling: the file holds the bytes standard output gets
// without it (UTF-8, no byte-order mark, non-ASCII text as it is), standard
// output only says where, and the left-out items stay on standard error
// with their exit status.
TEST_F(ImportE2e, OutputWritesTheBytesStandardOutputWouldGet) {
  // Non-ASCII text is written as its UTF-8 bytes, so the test does not depend on the encoding the
  // compiler assumes for the source.
  const std::string tool = dir.copyOf(consoleProbeExe(), "t\xC3\xB6\xC3\xB6l.exe");
  // The literal is split because a hex escape takes every hex digit that follows: "\x9Fe" would be
  // one escape, not the byte 9F and the letter e.
  addValue(kUserRun,
           "Gr\xC3\xBC\xC3\x9F"
           "e",
           "REG_SZ", "\"" + tool + "\" --\xE2\x82\xAC");
  // An item that is left out, so that each run has a line on standard error and status 4, which
  // --output must not change.
  addValue(kUserRun, "Empty", "REG_SZ", "");
  ASSERT_TRUE(CreateDirectoryW(widen(dir / "out").c_str(), nullptr));

  const Output printed = runProgram(startletsExe(), {"--import"}, dir.path());
  EXPECT_EQ(printed.status, 4) << printed.err;
  // The text begins with the brace itself, so no byte-order mark comes before it.
  EXPECT_EQ(printed.out.rfind("{\n", 0), 0u) << printed.out;
  EXPECT_NE(printed.out.find("\"name\": \"Gr\xC3\xBC\xC3\x9F"
                             "e\""),
            std::string::npos)
      << printed.out;
  EXPECT_NE(printed.out.find("\"flags\": [\"--\xE2\x82\xAC\"]"), std::string::npos) << printed.out;
  const std::vector<std::vector<std::string>> spellings = {
      {"--output", "out\\first.json"}, {"-o", "out\\second.json"}, {"--output=out\\third.json"}};
  for (const auto& spelling : spellings) {
    std::vector<std::string> arguments = {"--import"};
    arguments.insert(arguments.end(), spelling.begin(), spelling.end());
    // The file's part of the last argument, made absolute, because the "Wrote" line names the full
    // path though the option gave a relative one. In "--output=out\third.json" the search finds
    // position 9: the "out" of "--output" is followed by "put", not by a backslash. In the other
    // spellings it finds 0.
    const std::string file = dir / spelling.back().substr(spelling.back().find("out\\"));
    SCOPED_TRACE(file);
    const Output written = runProgram(startletsExe(), arguments, dir.path());
    EXPECT_EQ(written.status, 4);
    EXPECT_EQ(written.out, "Wrote " + file + "\n");
    EXPECT_EQ(written.err, printed.err);
    EXPECT_EQ(readWhole(file), printed.out);
  }
  // Exactly the three files: no temporary file was left beside them.
  EXPECT_EQ(namesIn(dir / "out"),
            (std::vector<std::string>{"first.json", "second.json", "third.json"}));
}

// An existing file is left as it is without --force (the line names it),
// and replaced with it.
TEST_F(ImportE2e, OutputReplacesAnExistingFileOnlyWithForce) {
  const std::string tool = dir.copyOf(consoleProbeExe(), "tool.exe");
  addValue(kUserRun, "Tool", "REG_SZ", "\"" + tool + "\"");
  ASSERT_TRUE(CreateDirectoryW(widen(dir / "out").c_str(), nullptr));
  const std::string file = dir / "out\\startlets.json";
  writeWhole(file, "keep me");

  const Output refused = runProgram(startletsExe(), {"--import", "-o", file}, dir.path());
  // Status 5 marks the refusal, apart from the 4 for items left out and the 1 for a failed write.
  // Standard output stays empty: the configuration is not printed instead.
  EXPECT_EQ(refused.status, 5);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "startlets: " + file + " exists; give --force to replace it\n");
  EXPECT_EQ(readWhole(file), "keep me");
  EXPECT_EQ(namesIn(dir / "out"), std::vector<std::string>{"startlets.json"});

  const Output printed = runProgram(startletsExe(), {"--import"}, dir.path());
  // --force comes before --import here, and the path is absolute, unlike in the test above.
  const Output forced = runProgram(startletsExe(), {"--force", "--import", "-o", file}, dir.path());
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(forced.out, "Wrote " + file + "\n");
  EXPECT_EQ(forced.err, "");
  // Equality with a fresh print also shows that nothing of the old content remains.
  EXPECT_EQ(readWhole(file), printed.out);
  EXPECT_NE(printed.out.find(jsonString(tool)), std::string::npos) << printed.out;
  EXPECT_EQ(namesIn(dir / "out"), std::vector<std::string>{"startlets.json"});
}

// A write that fails says why, naming the file, and leaves nothing behind:
// the temporary file is gone whether the rename failed (a folder there) or
// the file could not be created (no such folder).
TEST_F(ImportE2e, AFailedOutputSaysWhyAndLeavesNoTemporaryFile) {
  const std::string out = dir / "out";
  ASSERT_TRUE(CreateDirectoryW(widen(out).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(widen(out + "\\taken").c_str(), nullptr));
  const std::string folder = ": names a folder, not a file\n";
  const struct {
    std::vector<std::string> arguments;
    std::string error;  // the whole line, or its start before the system's message
    // Set where `error` is only the start of the line: the rest is the system's own wording, which
    // differs between systems and languages, so the test does not spell it out.
    bool systemMessage = false;
  } cases[] = {
      {{"-o", "out\\taken"}, "startlets: write " + out + "\\taken" + folder},
      {{"-o", "out\\taken", "--force"}, "startlets: write " + out + "\\taken" + folder},
      {{"-o", "out\\taken\\"}, "startlets: write " + out + "\\taken\\" + folder},
      {{"-o", "out\\missing\\a.json"}, "startlets: write " + out + "\\missing\\a.json: ", true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"--import"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const std::string shown = ::testing::PrintToString(arguments);
    const Output failed = runProgram(startletsExe(), arguments, dir.path());
    EXPECT_EQ(failed.status, 1) << shown;
    EXPECT_EQ(failed.out, "") << shown;
    if (c.systemMessage) {
      EXPECT_EQ(failed.err.rfind(c.error, 0), 0u) << shown << failed.err;
      // More than the prefix and a newline: had the system's message been empty, the size would be
      // exactly the prefix's plus one and this would fail.
      EXPECT_GT(failed.err.size(), c.error.size() + 1) << shown << failed.err;
      EXPECT_EQ(splitLines(failed.err).size(), 1u) << shown << failed.err;
    } else {
      EXPECT_EQ(failed.err, c.error) << shown;
    }
    // "taken" alone also shows that the folder "missing" was not created for the failed write. The
    // next line looks inside "taken", where a temporary file or a renamed one could have ended up.
    EXPECT_EQ(namesIn(out), std::vector<std::string>{"taken"}) << shown;
    EXPECT_EQ(namesIn(out + "\\taken"), std::vector<std::string>{}) << shown;
  }
}

// What the system passes the program is what the imported entry passes:
// arguments that quoting again would change, a literal %TEMP% of a REG_SZ
// value, a file whose name holds %PATH%. A host program gets no procname.
TEST_F(ImportE2e, ImportedEntriesPassTheTextTheSystemWouldPass) {
  const std::string tool = dir.copyOf(consoleProbeExe(), "tool.exe");
  const std::string percentFile = startup + "\\%PATH% probe.exe";
  ASSERT_TRUE(CopyFileW(widen(consoleProbeExe()).c_str(), widen(percentFile).c_str(), FALSE));
  // Quotes in the middle of an argument and two spaces in a row: splitting this into flags and
  // quoting them again would not give the same text back.
  const std::string arguments = R"(/cfg:"C:\My Files\a.ini"  %TEMP%)";
  addValue(kUserRun, "Config", "REG_SZ", "\"" + tool + "\" " + arguments);
  addValue(kUserRun, "Panel", "REG_SZ", "rundll32.exe shell32.dll,Control_RunDLL");

  Output imported = runProgram(startletsExe(), {"--import"}, dir.path());
  EXPECT_EQ(imported.status, 0) << imported.err;
  Result<Startlets> decoded = decodeStartlets(imported.out);
  ASSERT_TRUE(decoded) << decoded.error().message;
  ASSERT_EQ(decoded.value().Entries->size(), 3u) << imported.out;
  std::vector<Entry> entries = *decoded.value().Entries;
  const Entry& config = entries[0];
  // The text is kept in one piece, double space included, in place of a list of flags.
  EXPECT_EQ(config.Commandline, arguments);
  EXPECT_FALSE(config.Flags);
  EXPECT_FALSE(config.Expand);
  EXPECT_EQ(config.Procname, "tool.exe");
  const Entry& panel = entries[1];
  // Many unrelated programs run as rundll32.exe, so that name could not tell whether this one is
  // running.
  EXPECT_EQ(panel.Procname, "") << imported.out;
  EXPECT_EQ(panel.Flags, (OptionalList{{"shell32.dll,Control_RunDLL"}}));
  const Entry& percent = entries[2];
  EXPECT_EQ(percent.Path, percentFile);
  EXPECT_FALSE(percent.Expand);

  // Each probe records in a folder of its own; the panel is not started.
  entries.erase(entries.begin() + 1);
  std::vector<CommentedEntry> runnable;
  for (const char* folder : {"config", "percent"}) {
    ASSERT_TRUE(CreateDirectoryW(widen(dir / folder).c_str(), nullptr));
    // The number of entries done so far is also the index of the next one: 0 for "config" and, now
    // that the panel is erased, 1 for "percent".
    Entry entry = entries[runnable.size()];
    // PROBE_RECORD is not set in this test, so each probe writes probe-record.txt in its working
    // directory; sharing one would mix the two records.
    entry.Workdir = dir / folder;
    runnable.push_back(CommentedEntry{entry, ""});
  }
  writeWhole(dir / "startlets.json", writeConfiguration(runnable));
  Output check = runProgram(startletsExe(), {"--check", "--config", "startlets.json"}, dir.path());
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("    expand: false (%NAME% is passed as written)\n"), std::string::npos)
      << check.out;
  // TEMP gets a value that is easy to recognise: if %TEMP% were expanded on the way, the probe
  // would record C:\elsewhere as its argument 2.
  Output run = runStartlets(dir.path(), {"TEMP=C:\\elsewhere"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  const std::string configRecord = dir / "config\\probe-record.txt";
  const std::string percentRecord = dir / "percent\\probe-record.txt";
  ASSERT_TRUE(waitForLine(configRecord, "done")) << run.out;
  ASSERT_TRUE(waitForLine(percentRecord, "done")) << run.out;
  // The raw command line shows the original quotes and both spaces. The "arg" lines below show it
  // after the probe's own splitting, which removes the quotes and makes no empty argument of the
  // double space.
  EXPECT_EQ(linesStartingWith(readWhole(configRecord), "cmdline "),
            std::vector<std::string>{"cmdline " + escaped(tool + " " + arguments)});
  EXPECT_EQ(
      linesStartingWith(readWhole(configRecord), "arg "),
      (std::vector<std::string>{"arg 0 " + escaped(tool),
                                "arg 1 " + escaped(R"(/cfg:C:\My Files\a.ini)"), "arg 2 %TEMP%"}));
  // The program's path is the only argument, with %PATH% still in the file's name.
  EXPECT_EQ(linesStartingWith(readWhole(percentRecord), "arg "),
            std::vector<std::string>{"arg 0 " + escaped(percentFile)});
}

// The shortcut's target starts with the shortcut's arguments before the
// flags, in its working directory, asked to show minimised; one that
// cannot be read fails that entry's start only. The shortcut is named
// through a variable, and so is its working directory: both are expanded.
TEST_F(ImportE2e, ShortcutEntryStartsTheTargetWithTheShortcutsSettings) {
  ASSERT_TRUE(CreateDirectoryW(widen(dir / "work").c_str(), nullptr));
  const std::string probe = dir.copyOf(consoleProbeExe(), "linked probe.exe");
  // The working directory is stored in the link with the variable unexpanded; LINKS gets its value
  // only in the environment given to startlets below.
  makeShortcut(
      dir / "Probe.lnk", probe,
      {"--arguments", R"(--from-link "x y")", "--workdir", "%LINKS%\\work", "--show", "7"});
  writeWhole(dir / "Broken.lnk", "this is not a shortcut");
  // A shortcut whose target went away: the check and the run say so alike.
  const std::string gone = dir.copyOf(consoleProbeExe(), "gone.exe");
  makeShortcut(dir / "Gone.lnk", gone);
  ASSERT_TRUE(DeleteFileW(widen(gone).c_str()));
  const std::string record = dir / "probe.txt";
  writeWhole(dir / "startlets.json",
             R"({"entries":[{"name":"Link","path":"%LINKS%\\Probe.lnk","flags":["--flag","a b"]},)"
             R"({"name":"Broken","path":"Broken.lnk"},{"name":"Gone","path":"Gone.lnk"}]})");
  // Used for both the check and the run, so the two cannot drift apart in their wording.
  const std::string goneFailure = "shortcut Gone.lnk: its target " + gone + " does not exist";
  Output check = runProgram(startletsExe(), {"--check", "--config", "startlets.json"}, dir.path(),
                            {"LINKS=" + dir.path()});
  EXPECT_NE(check.out.find("Entry 3 'Gone': not running, would start '" + gone + "'\n"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.out.find("    the start would fail: " + goneFailure + "\n"), std::string::npos)
      << check.out;
  Output run = runStartlets(dir.path(), {"PROBE_RECORD=" + record, "LINKS=" + dir.path()});
  // The two bad shortcuts give status 4, yet the first entry's program still starts and completes
  // its record.
  EXPECT_EQ(run.status, 4) << run.out << run.err;
  ASSERT_TRUE(waitForLine(record, "done")) << run.out;
  const std::string text = readWhole(record);
  // The program is quoted because its name holds a space. The shortcut's arguments follow as they
  // stand, then the entry's flags, of which "a b" is quoted again.
  EXPECT_EQ(linesStartingWith(text, "cmdline "),
            std::vector<std::string>{
                "cmdline " + escaped("\"" + probe + "\" --from-link \"x y\" --flag \"a b\"")});
  EXPECT_EQ(linesStartingWith(text, "arg "),
            (std::vector<std::string>{"arg 0 " + escaped(probe), "arg 1 --from-link", "arg 2 x y",
                                      "arg 3 --flag", "arg 4 a b"}));
  EXPECT_EQ(linesStartingWith(text, "cwd "),
            std::vector<std::string>{"cwd " + escaped(dir / "work")});
  // The entry has no start state of its own, so the shortcut's show command reaches the program
  // unchanged.
  EXPECT_EQ(linesStartingWith(text, "showwindow "), std::vector<std::string>{"showwindow 7"});
  // The message names the shortcut by its expanded path, not as %LINKS%\Probe.lnk.
  EXPECT_TRUE(
      hasMessage(run.out, "Shortcut " + (dir / "Probe.lnk") + " resolves to '" + probe + "'"))
      << run.out;
  // Broken.lnk and Gone.lnk are given as relative paths, and the errors name them just as the
  // configuration does.
  EXPECT_TRUE(hasMessage(run.err, "Error starting process: shortcut Broken.lnk: " +
                                      std::string(kBrokenShortcutMessage)))
      << run.err;
  EXPECT_TRUE(hasMessage(run.err, "Error starting process: " + goneFailure)) << run.err;
}

}  // namespace
}  // namespace startlets::e2e
