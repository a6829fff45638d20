// The logon registration: --register writes the current user's "Run" value
// with the windowless program and the configuration, both quoted and
// absolute; the command really runs the configuration from anywhere;
// --check shows it, --unregister removes it; refusals leave it alone.
#include "program_runs.hpp"

#include <shellapi.h>

#include <algorithm>
#include <optional>

namespace startlets::e2e {
namespace {

// The tests reach the registry directly through this key, so what the program prints is checked
// against what is really stored.
constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The same name is used under the Run key and under the Startup tab's key; that is how the two
// values belong together.
constexpr const wchar_t* kValueName = L"startlets";

// The registered command, read back with the wide function (no code page).
std::optional<std::string> runValue() {
  // RRF_RT_REG_SZ accepts text only. A value of another type is a test failure here, so tests that
  // store one have to check for its absence in another way.
  wchar_t buffer[4096];
  DWORD bytes = sizeof buffer;
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, kRunKey, kValueName, RRF_RT_REG_SZ, nullptr, buffer, &bytes);
  // A missing value is an ordinary answer, not a failure: tests compare the result with
  // std::nullopt.
  if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
  EXPECT_EQ(status, ERROR_SUCCESS);
  // Kept distinct from std::nullopt, so a failed read cannot pass for a missing registration.
  if (status != ERROR_SUCCESS) return "<unreadable>";
  // The size is in bytes and includes the closing NUL: "ab" takes 6 bytes, and 6 / 2 - 1 leaves 2
  // characters.
  return narrow(std::wstring(buffer, bytes / sizeof(wchar_t) - 1));
}

// A REG_SZ size counts bytes with the closing NUL, hence the + 1. A failed ASSERT leaves only this
// helper, and the calling test goes on.
void setRunValue(const std::string& command) {
  const std::wstring text = widen(command);
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, kValueName, REG_SZ, text.c_str(),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

// The result is ignored because the value is often absent already, as when a test starts.
void deleteRunValue() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kValueName); }

// Where the Startup tab keeps whether the registration is switched on.
constexpr const wchar_t* kApprovedRunKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// Takes the raw bytes, so a test can also store a form that the Startup tab would not write.
void setApproval(const std::vector<BYTE>& data) {
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kApprovedRunKey, kValueName, REG_BINARY, data.data(),
                            static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
}

// Returns an empty vector when the value is missing, is not binary or is longer than 64 bytes.
std::vector<BYTE> approval() {
  std::vector<BYTE> data(64);
  DWORD bytes = static_cast<DWORD>(data.size());
  const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kApprovedRunKey, kValueName,
                                      RRF_RT_REG_BINARY, nullptr, data.data(), &bytes);
  if (status != ERROR_SUCCESS) return {};
  // Cut to the size really stored, so comparing with an expected vector checks the length as well
  // as the bytes.
  data.resize(bytes);
  return data;
}

// The words the system's parser finds in `commandLine`.
std::vector<std::string> argumentsOf(const std::string& commandLine) {
  // Stays empty if the system cannot parse the text, which then fails the caller's comparison.
  std::vector<std::string> words;
  int count = 0;
  LPWSTR* parsed = CommandLineToArgvW(widen(commandLine).c_str(), &count);
  if (parsed == nullptr) return words;
  for (int i = 0; i < count; ++i) words.push_back(narrow(parsed[i]));
  // The array and its strings are one block, so this one call frees them all; the words were
  // copied out before.
  LocalFree(parsed);
  return words;
}

// The lines of --check (on startlets.json in `dir`) about the registration.
std::vector<std::string> registrationLines(const Scratch& dir) {
  // The relative --config works because the program is started in `dir`. The lines are returned as
  // a vector, so a comparison also fails if the registration is reported twice.
  Output run = runProgram(startletsExe(), {"--check", "--config", "startlets.json"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  return linesStartingWith(run.out, "Logon registration: ");
}

// Builds the expected command independently of the program. Both paths are quoted so that a space
// cannot split them, and a Windows path cannot itself contain a quote that would need escaping.
std::string quotedCommand(const std::string& program, const std::string& config) {
  return "\"" + program + "\" --config \"" + config + "\"";
}

// The registration lives in the test bed's own prefix; each test starts
// without one and leaves none behind.
class LogonE2e : public ::testing::Test {
 protected:
  // Clearing beforehand as well covers a value left by a test process that was ended before its
  // TearDown.
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  // Both values have to go: a switched-off mark left behind would change what --check says about
  // the next test's registration.
  static void clear() {
    deleteRunValue();
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kApprovedRunKey, kValueName);
  }
  // Made absolute because the registered command names the program by its full path.
  const std::string windowless = fullPath(startletswExe());
  // Differs from every command the tests expect --register to write, so a kept registration cannot
  // be mistaken for a new one.
  const std::string kOldCommand = R"("C:\old\startletsw.exe" --config "C:\old\startlets.json")";
};

TEST_F(LogonE2e, RegisteredCommandRunsTheConfigurationInItsFolderFromAnywhere) {
  Scratch dir;
  const std::string folderName = "my config \xc3\xbc \xce\x94";  // a space, ü and Δ
  const std::string folder = dir / folderName;
  ASSERT_TRUE(CreateDirectoryW(widen(folder).c_str(), nullptr));
  dir.copyOf(consoleProbeExe(), folderName + "\\logonprobe.exe");
  writeWhole(folder + "\\startlets.json",
             R"({"entries":[{"name":"Probe","path":"./logonprobe.exe"}]})");

  // A relative --config is registered made absolute.
  Output registered = runProgram(
      startletsExe(), {"--register", "--config", folderName + "\\startlets.json"}, dir.path());
  EXPECT_EQ(registered.status, 0) << registered.err;
  EXPECT_EQ(registered.err, "");
  const std::string config = folder + "\\startlets.json";
  const std::string command = quotedCommand(windowless, config);
  // at() throws when nothing was printed, so an empty output fails the test instead of reading
  // past the end.
  EXPECT_EQ(registered.outLines().at(0), "Registered at logon: " + command);
  // Fatal, because the stored text is dereferenced and started below.
  ASSERT_EQ(runValue(), command);
  // Shows that the quoting survives the system's own parser: the folder's spaces leave exactly
  // three words.
  EXPECT_EQ(argumentsOf(command), (std::vector<std::string>{windowless, "--config", config}));

  // Run as the shell runs it: the text as written, elsewhere, without a
  // console or any standard handle.
  Scratch elsewhere;
  // CreateProcessW may write into its command line, so it gets a buffer of its own that can be
  // changed.
  std::wstring text = widen(*runValue());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // With this flag set and the three handles left null by the initialiser, the program starts
  // without standard input, output or error.
  startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION info{};
  // With no application name given, the system has to find the program in the command line itself,
  // so the quotes around its path are put to use. The current folder is the other one, so nothing
  // can be found by luck through a relative path.
  ASSERT_TRUE(CreateProcessW(nullptr, text.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             widen(elsewhere.path()).c_str(), &startup, &info))
      << win32::systemMessage(GetLastError());
  OwnedHandle process(info.hProcess);
  // CreateProcessW hands over two handles; the thread's is not needed and is closed at once.
  CloseHandle(info.hThread);
  ASSERT_EQ(WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0);
  // Starts at 99 so that a failed query cannot look like success.
  DWORD status = 99;
  GetExitCodeProcess(process.get(), &status);
  EXPECT_EQ(status, 0u);

  // main.log beside the configuration holds the whole run, entry lines too;
  // the program started in that folder, which the relative path named.
  const std::string log = readWhole(folder + "\\main.log");
  EXPECT_TRUE(hasMessage(log, "Processing startlets")) << log;
  EXPECT_TRUE(hasMessage(log, "Processing startlet")) << log;
  // Being the last message, the summary shows that the run reached its end and that nothing was
  // logged after it.
  EXPECT_EQ(linesStartingWith(messages(log).back(), "Finished in ").size(), 1u) << log;
  // The record is waited for because the probe may still be writing when the run has ended.
  EXPECT_TRUE(waitForLine(folder + "\\probe-record.txt", "done"));
  const auto cwd = linesStartingWith(readWhole(folder + "\\probe-record.txt"), "cwd ");
  ASSERT_EQ(cwd.size(), 1u);
  // The probe writes each backslash doubled, so C:\a appears as C:\\a and the expected folder is
  // escaped to match.
  std::string escapedFolder;
  for (char c : folder) escapedFolder += c == '\\' ? std::string("\\\\") : std::string(1, c);
  EXPECT_EQ(cwd[0], "cwd " + escapedFolder);
  // The folder the command was started from must stay without a log.
  EXPECT_EQ(GetFileAttributesW(widen(elsewhere / "main.log").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(LogonE2e, RegisterReplacesCheckShowsUnregisterRemoves) {
  Scratch dir;
  writeWhole(dir / "startlets.json", R"({"entries":[]})");
  const std::string command = quotedCommand(windowless, dir / "startlets.json");
  auto check = [&] { return registrationLines(dir); };
  // For calls that must succeed quietly: status 0 and nothing on standard error, with the output
  // lines returned for comparison.
  auto lines = [&](std::vector<std::string> arguments) {
    Output run = runProgram(startletsExe(), arguments, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return run.outLines();
  };

  // Begins with a foreign command in place, so the first --register has something to replace and
  // report.
  setRunValue(kOldCommand);
  EXPECT_EQ(check(), std::vector<std::string>{"Logon registration: " + kOldCommand});

  const std::vector<std::string> replaced = lines({"--register", "--config", "startlets.json"});
  ASSERT_GE(replaced.size(), 2u);
  EXPECT_EQ(replaced[0], "Replaced the logon registration: " + command);
  EXPECT_EQ(replaced[1], "It was: " + kOldCommand);
  EXPECT_EQ(runValue(), command);
  EXPECT_EQ(check(), std::vector<std::string>{"Logon registration: " + command});

  EXPECT_EQ(lines({"--unregister"}),
            std::vector<std::string>{"Removed the logon registration: " + command});
  EXPECT_EQ(runValue(), std::nullopt);
  // Removing a second time is no error: `lines` still expects status 0, and only the message
  // differs.
  EXPECT_EQ(lines({"--unregister"}),
            std::vector<std::string>{"There was no logon registration to remove."});
  EXPECT_EQ(check(), std::vector<std::string>{"Logon registration: none"});

  // A logon run that stays resident.
  const std::vector<std::string> staying =
      lines({"--register", "--stay", "--config", "startlets.json"});
  ASSERT_FALSE(staying.empty());
  // The command has a fixed order: --stay comes after the configuration although it was given
  // before --config.
  EXPECT_EQ(staying[0], "Registered at logon: " + command + " --stay");
  EXPECT_EQ(runValue(), command + " --stay");
}

// A registration switched off in the Startup tab is there but does not
// run: --check says so, and --register switches it on as the tab does.
TEST_F(LogonE2e, ARegistrationSwitchedOffInTheStartupTabIsShownAndSwitchedOnAgain) {
  Scratch dir;
  writeWhole(dir / "startlets.json", R"({"entries":[]})");
  const std::string command = quotedCommand(windowless, dir / "startlets.json");
  auto check = [&] { return registrationLines(dir); };
  setRunValue(command);
  // The switched-off form is 12 bytes beginning with 3. The Run value stays as it was, so only
  // this second value makes --check add its remark.
  std::vector<BYTE> off(12, 0);
  off[0] = 3;
  setApproval(off);
  EXPECT_EQ(check(), std::vector<std::string>{
                         "Logon registration: " + command +
                         " (registered, but switched off in the Startup tab: the logon does not "
                         "run it; --register switches it on again)"});

  Output registered =
      runProgram(startletsExe(), {"--register", "--config", "startlets.json"}, dir.path());
  EXPECT_EQ(registered.status, 0) << registered.err;
  const std::vector<std::string> lines = registered.outLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "It was switched off in the Startup tab; switched it on again."),
            lines.end())
      << registered.out;
  // Switching on writes 2 followed by eleven zeros. The whole value is compared, so both its
  // length and its remaining bytes matter.
  std::vector<BYTE> on(12, 0);
  on[0] = 2;
  EXPECT_EQ(approval(), on);
  EXPECT_EQ(check(), std::vector<std::string>{"Logon registration: " + command});

  // Only the Startup tab's 12-byte form counts; registering again says nothing more.
  setApproval({3});
  EXPECT_EQ(check(), std::vector<std::string>{"Logon registration: " + command});
  registered = runProgram(startletsExe(), {"--register", "--config", "startlets.json"}, dir.path());
  EXPECT_EQ(registered.out.find("switched"), std::string::npos) << registered.out;
  // The single byte is still there: --register leaves a form it does not count as switched off
  // untouched.
  EXPECT_EQ(approval(), std::vector<BYTE>{3});
}

TEST_F(LogonE2e, AValueThatIsNotTextIsShownReplacedAndRemoved) {
  Scratch dir;
  writeWhole(dir / "startlets.json", R"({"entries":[]})");
  const std::string command = quotedCommand(windowless, dir / "startlets.json");
  const DWORD number = 1;
  const BYTE bytes[] = {0x01, 0x02, 0xff};
  // Each case gives the raw value and the words expected for it. The same words have to appear in
  // --check, after --unregister and after --register.
  const struct {
    DWORD type;
    const void* data;
    DWORD size;
    std::string shown;
  } cases[] = {
      {REG_DWORD, &number, sizeof number, "a REG_DWORD value 0x00000001 (1), not a command"},
      {REG_BINARY, bytes, sizeof bytes, "a REG_BINARY value 01 02 ff, not a command"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    // A lambda because each case needs the value twice: --unregister removes the first one, and
    // --register must find another to replace.
    auto write = [&] {
      ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, kValueName, c.type, c.data, c.size),
                ERROR_SUCCESS);
    };
    write();
    Output check =
        runProgram(startletsExe(), {"--check", "--config", "startlets.json"}, dir.path());
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(linesStartingWith(check.out, "Logon registration: "),
              std::vector<std::string>{"Logon registration: " + c.shown});

    Output removed = runProgram(startletsExe(), {"--unregister"}, dir.path());
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(removed.err, "");
    EXPECT_EQ(removed.outLines(),
              std::vector<std::string>{"Removed the logon registration: " + c.shown});
    // runValue() takes text only and would report a leftover number as a failed read. Asking for
    // any type with no buffer tests just whether the value exists.
    EXPECT_EQ(
        RegGetValueW(HKEY_CURRENT_USER, kRunKey, kValueName, RRF_RT_ANY, nullptr, nullptr, nullptr),
        ERROR_FILE_NOT_FOUND);

    write();
    Output replaced =
        runProgram(startletsExe(), {"--register", "--config", "startlets.json"}, dir.path());
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    const std::vector<std::string> lines = replaced.outLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Replaced the logon registration: " + command);
    EXPECT_EQ(lines[1], "It was: " + c.shown);
    // Reading it back as text shows that the type was replaced along with the data.
    EXPECT_EQ(runValue(), command);
    deleteRunValue();
  }
}

TEST_F(LogonE2e, WithoutConfigTheConfigurationARunWouldUseIsRegisteredAbsolute) {
  Scratch dir;
  ASSERT_TRUE(CreateDirectoryW(widen(dir / "sub").c_str(), nullptr));
  writeWhole(dir / "startlets.json", R"({"entries":[]})");
  writeWhole(dir / "sub\\other.json", R"({"entries":[]})");
  // The first case relies on startlets.json in the working folder; the second names another file
  // through the environment, relatively, and expects it registered absolute.
  const struct {
    std::vector<std::string> extraEnv;
    std::string config;
  } cases[] = {
      {{}, dir / "startlets.json"},
      {{"STARTLETS_PATH=sub\\other.json"}, dir / "sub\\other.json"},
  };
  for (const auto& c : cases) {
    // STARTLETS_PATH is named in the last argument only when the case does not set it, since a
    // value from the surrounding environment would lead the first case to another configuration.
    Output run = runProgram(startletsExe(), {"--register"}, dir.path(), c.extraEnv,
                            c.extraEnv.empty() ? std::vector<std::string>{"STARTLETS_PATH"}
                                               : std::vector<std::string>{});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(runValue(), quotedCommand(windowless, c.config));
  }
}

TEST_F(LogonE2e, InvalidConfigurationIsRefusedAndTheRegistrationKept) {
  // One case for each stage: reading, parsing and checking. The last entry is disabled, yet its
  // missing path is still refused.
  const struct {
    const char* content;  // nullptr: no file
    const char* error;
  } cases[] = {
      {nullptr, "Error reading startlets file: open "},
      {"{\"entries\":[", "Error parsing startlets file: "},
      {R"({"entries":[{"name":"Gone","path":"C:/nowhere/gone.exe","disabled":true}]})",
       "Error checking path: "},
  };
  // Set once before the loop, so the old command has to survive every refusal in turn.
  setRunValue(kOldCommand);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // A fresh folder for each case, so the one without content really finds no file.
    Scratch dir;
    if (c.content) writeWhole(dir / "startlets.json", c.content);
    Output run =
        runProgram(startletsExe(), {"--register", "--config", "startlets.json"}, dir.path());
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "");
    const auto errors = splitLines(run.err);
    ASSERT_EQ(errors.size(), 1u) << run.err;
    EXPECT_EQ(errors[0].rfind(kErrorPrefix, 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    EXPECT_EQ(runValue(), kOldCommand);
  }
}

TEST_F(LogonE2e, WindowlessProgramMissingBesideIsRefusedWithStatusSix) {
  Scratch dir;
  // Only the console program is copied, which leaves its folder without startletsw.exe. The
  // configuration is valid, so the missing neighbour is the sole reason to refuse.
  const std::string alone = dir.copyOf(startletsExe(), "startlets.exe");
  writeWhole(dir / "startlets.json", R"({"entries":[]})");
  Output run = runProgram(alone, {"--register", "--config", "startlets.json"}, dir.path());
  // Differs from the 3 of a refused configuration, so a caller can tell the two causes apart by
  // status.
  EXPECT_EQ(run.status, 6);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "startlets: cannot register at logon: startletsw.exe is not beside this "
            "program: " +
                (dir / "startletsw.exe") +
                " does not exist. Keep both programs of the release in one folder.\n");
  // The refusal comes before anything is written, so no command naming a missing program is left
  // to run at logon.
  EXPECT_EQ(runValue(), std::nullopt);
}

}  // namespace
}  // namespace startlets::e2e
