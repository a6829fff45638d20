// Opening a document (the log, the configuration) with the program that the
// system associates with its type, and with Notepad when none is.
#include <optional>

#include "association.hpp"
#include "e2e_harness.hpp"
#include "startlets/win32/desktop_win32.hpp"
#include "startlets/win32/user32_bindings.hpp"

namespace startlets::e2e {
namespace {

class OpenDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    auto bound = win32::bindWindowFunctions("user32.dll");
    ASSERT_TRUE(bound.ok()) << bound.error().message;
    desktop_.emplace(bound.value());
  }
  void TearDown() override {
    for (const std::string& name : started_) {
      for (DWORD pid : processesNamed(name)) {
        OwnedHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
        if (process.valid()) TerminateProcess(process.get(), 0);
      }
    }
  }
  win32::Win32Desktop& desktop() { return *desktop_; }
  // A copy of the console probe under a name of this test's, which records
  // in `record`; ended when the test ends.
  std::string probe(const Scratch& dir, const std::string& record) {
    const std::string name = "opened" + std::to_string(GetTickCount()) + ".exe";
    started_.push_back(name);
    SetEnvironmentVariableW(L"PROBE_RECORD", widen(record).c_str());
    return dir.copyOf(consoleProbeExe(), name);
  }

 private:
  std::optional<win32::Win32Desktop> desktop_;
  std::vector<std::string> started_;
};

// The log and the configuration open with the program associated with their
// types, which gets the file's full path as its one argument.
TEST_F(OpenDocument, StartsTheAssociatedProgramWithTheFile) {
  for (const char* extension : {".log", ".json"}) {
    Scratch dir;
    const std::string record = dir / "probe.txt";
    Association association(extension, probe(dir, record));
    const std::string file = dir / (std::string("main") + extension);
    writeWhole(file, "text\n");
    const Status opened = desktop().openDocument(file);
    ASSERT_TRUE(opened.ok()) << extension << ": " << opened.error().message;
    ASSERT_TRUE(waitForLine(record, "arg 1 ")) << extension << ": " << readWhole(record);
    // argc, the program (arg 0), the file.
    const auto lines = linesStartingWith(readWhole(record), "arg");
    ASSERT_EQ(lines.size(), 3u) << readWhole(record);
    EXPECT_EQ(lines[0], "argc 2");
    EXPECT_EQ(lines[2], "arg 1 " + escaped(file));
  }
}

// The top-level window titled `title`, when one is shown.
HWND shownWindowTitled(const std::string& title) {
  for (HWND w = FindWindowExW(nullptr, nullptr, nullptr, nullptr); w;
       w = FindWindowExW(nullptr, w, nullptr, nullptr)) {
    wchar_t text[512] = {};
    GetWindowTextW(w, text, 512);
    if (IsWindowVisible(w) && narrow(text) == title) return w;
  }
  return nullptr;
}

// A type that nothing opens goes to Notepad (Wine's shell says so with
// SE_ERR_NOASSOC, as Windows does), which shows the file in its title.
TEST_F(OpenDocument, ATypeWithoutAssociationOpensInNotepad) {
  Scratch dir;
  const std::string extension = ".startletsnone";
  ASSERT_FALSE(Association::defaultValue(widen(extension))) << "the type has an association";
  const std::string name = "notes" + extension;
  writeWhole(dir / name, "text\n");
  const Status opened = desktop().openDocument(dir / name);
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  HWND notepad = nullptr;
  EXPECT_TRUE(waitUntil([&] { return (notepad = shownWindowTitled(name + " - Notepad")); }));
  if (notepad) {
    DWORD pid = 0;
    GetWindowThreadProcessId(notepad, &pid);
    OwnedHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
    TerminateProcess(process.get(), 0);
  }
}

TEST_F(OpenDocument, AMissingFileGivesTheSystemsMessage) {
  Scratch dir;
  const Status opened = desktop().openDocument(dir / "no-such-file.log");
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().message, win32::systemMessage(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace startlets::e2e
