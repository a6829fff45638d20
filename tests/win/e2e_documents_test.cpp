// Documents, folders and URLs opened through the shell: a program that the
// test registers for a made-up file type or URL scheme is started with
// them, and its windows get the entry's action; a folder opens in the
// shell's file manager.
#include "association.hpp"
#include "e2e_harness.hpp"
#include "startlets/win32/win32_text.hpp"

namespace startlets::e2e {
namespace {

// The open command of a window fixture copied to `exe`: it records in
// `record` and takes what it opens ("%1") as its title, so that the
// command takes no extra argument.
std::string fixtureCommand(const std::string& exe, const std::string& record) {
  return "\"" + exe + "\" --record \"" + record + "\" --lifetime 20000 --title \"%1\"";
}

std::string uniqueName(const std::string& stem) {
  return stem + std::to_string(GetTickCount()) + ".exe";
}

// The fixture's process ID and the handles of its visible windows, from
// its record.
struct Opened {
  std::string pid;
  std::vector<std::string> visible;
};
Opened readOpened(const std::string& record) {
  Opened opened;
  for (const std::string& line : splitLines(readWhole(record))) {
    std::istringstream fields(line);
    std::string kind, handle, word, visible;
    fields >> kind;
    if (kind == "pid") fields >> opened.pid;
    if (kind == "window" && (fields >> handle >> word >> visible) && visible == "1") {
      opened.visible.push_back(handle);
    }
  }
  return opened;
}

void endProcesses(const std::string& exeName) {
  for (DWORD pid : processesNamed(exeName)) {
    OwnedHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    if (process.valid()) TerminateProcess(process.get(), 0);
  }
}

// A document of a made-up type and a URL of a made-up scheme each start the
// program registered for them, whose windows are minimised; --check names
// that program.
TEST(DocumentsE2e, ADocumentAndAUrlStartTheirRegisteredProgramWhoseWindowsGetTheAction) {
  Scratch dir;
  const std::string name = uniqueName("opener");
  const std::string exe = dir.copyOf(windowFixtureExe(), name);
  const std::string documentRecord = dir / "document.txt";
  const std::string urlRecord = dir / "url.txt";
  const std::string extension = ".startletsdoc";
  const std::string scheme = "startletstest" + std::to_string(GetTickCount());
  Association type(extension, exe, fixtureCommand(exe, documentRecord));
  Association url = Association::scheme(scheme, fixtureCommand(exe, urlRecord));
  const std::string document = dir / ("notes" + extension);
  writeWhole(document, "text\n");
  const std::string link = scheme + ":room/42";
  writeWhole(dir / "startlets.json", R"({"entries":[{"name":"Doc","path":")" +
                                         forwardSlashes(document) +
                                         R"(","action":"hide","actiondelay":3000},)"
                                         R"({"name":"Url","path":")" +
                                         link + R"(","action":"hide","actiondelay":3000}]})");

  const Output check = runStartlets(dir.path(), {}, {}, "--check");
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("Entry 1 'Doc': not running, would open the document '" + document +
                           "' with " + exe + "\n"),
            std::string::npos)
      << check.out;
  EXPECT_NE(
      check.out.find("Entry 2 'Url': not running, would open '" + link + "' with " + exe + "\n"),
      std::string::npos)
      << check.out;

  const Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  const struct {
    std::string record, shown;
  } cases[] = {{documentRecord, "the document '" + document + "'"}, {urlRecord, "'" + link + "'"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    ASSERT_TRUE(waitForLine(c.record, "ready")) << readWhole(c.record);
    const Opened opened = readOpened(c.record);
    ASSERT_EQ(opened.visible.size(), 2u) << readWhole(c.record);
    EXPECT_TRUE(hasMessage(run.out, kY + "Not running, opening " + c.shown + " with " + name + kR))
        << run.out;
    EXPECT_TRUE(hasMessage(run.out, kY + "Process started with pid: " + opened.pid + kR))
        << run.out;
    for (const std::string& handle : opened.visible) {
      EXPECT_TRUE(waitForLine(c.record, "minimized " + handle, 5000)) << readWhole(c.record);
    }
  }

  // The program runs now: a document entry adopts it, unless "adopt" is
  // false, which opens the document in a further instance.
  writeWhole(dir / "startlets.json", R"({"entries":[{"name":"Adopted","path":")" +
                                         forwardSlashes(document) +
                                         R"("},{"name":"Anew","path":")" +
                                         forwardSlashes(document) + R"(","adopt":false}]})");
  const Output again = runStartlets(dir.path());
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  const std::vector<std::string> lines = messages(again.out);
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& line) {
                           return line.rfind(kG + "Already running" + kR + " with pids: ", 0) == 0;
                         }),
            lines.end())
      << again.out;
  EXPECT_TRUE(hasMessage(
      again.out, kY + "Not adopting, opening the document '" + document + "' with " + name + kR))
      << again.out;
  endProcesses(name);
}

// A folder opens in the shell's file manager, the process the shell
// started (under Wine it starts one).
TEST(DocumentsE2e, AFolderOpensInTheFileManager) {
  Scratch dir;
  const std::string folder = dir / "Projects";
  CreateDirectoryW(widen(folder).c_str(), nullptr);
  writeWhole(dir / "startlets.json",
             R"({"entries":[{"name":"Folder","path":")" + forwardSlashes(folder) + R"("}]})");
  const Output check = runStartlets(dir.path(), {}, {}, "--check");
  EXPECT_NE(check.out.find("Entry 1 'Folder': not running, would open the folder '" + folder +
                           "' in explorer.exe\n"),
            std::string::npos)
      << check.out;
  const Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(hasMessage(
      run.out, kY + "Not running, opening the folder '" + folder + "' with explorer.exe" + kR))
      << run.out;
  // Under Wine the shell starts a file manager process for the folder: the
  // run names it, and it is an explorer.exe.
  const std::string startedPrefix = kY + "Process started with pid: ";
  DWORD started = 0;
  for (const std::string& message : messages(run.out)) {
    if (message.rfind(startedPrefix, 0) == 0) {
      started = std::stoul(message.substr(startedPrefix.size()));
    }
  }
  ASSERT_NE(started, 0u) << run.out;
  const std::vector<DWORD> managers = processesNamed("explorer.exe");
  EXPECT_NE(std::find(managers.begin(), managers.end(), started), managers.end()) << run.out;
  OwnedHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, started));
  if (process.valid()) TerminateProcess(process.get(), 0);
}

// The path check takes a URL as a URL, and fails a document that does not
// exist as it fails a program.
TEST(DocumentsE2e, TheStartUpCheckPassesAUrlAndFailsAMissingDocument) {
  Scratch dir;
  const std::string missing = dir / "gone.startletsdoc";
  writeWhole(dir / "startlets.json",
             R"({"entries":[{"name":"Url","path":"https://example.org/","disabled":true},)"
             R"({"name":"Gone","path":")" +
                 forwardSlashes(missing) + R"("}]})");
  const Output run = runStartlets(dir.path());
  EXPECT_EQ(run.status, 3) << run.out << run.err;
  EXPECT_TRUE(hasMessage(run.err, "Error checking path: stat " + forwardSlashes(missing) + ": " +
                                      win32::systemMessage(ERROR_FILE_NOT_FOUND)))
      << run.err;
}

}  // namespace
}  // namespace startlets::e2e
