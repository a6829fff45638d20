// The executable search: bare names, relative and absolute paths, and the
// extensions of PATHEXT.
#include <gtest/gtest.h>

#include "fake_desktop.hpp"
#include "startlets/launch/command_line.hpp"
#include "startlets/launch/environment.hpp"
#include "startlets/launch/exe_search.hpp"
#include "startlets/launch/path_clean.hpp"

namespace startlets {
namespace {

// Runs resolveProgram against a fake desktop whose files and environment are plain data, so the
// files named in the tables need not exist on the machine. The fixture fills that data before each
// test, a test may then add or replace entries, and resolved() turns a path or an error into one
// string for the tables to compare. extensionList and joinWindowsPath are called directly, without
// the fixture.
TEST(ExtensionList, FromPathextWithDefaults) {
  using V = std::vector<std::string>;
  EXPECT_EQ(extensionList(std::nullopt), (V{".com", ".exe", ".bat", ".cmd"}));
  EXPECT_EQ(extensionList(std::string()), (V{".com", ".exe", ".bat", ".cmd"}));
  // Items are lowercased, get a leading dot if they lack one, and are dropped when empty: BAT
  // becomes .bat and ;; adds nothing.
  EXPECT_EQ(extensionList(std::string(".EXE;;BAT;.Cmd;")), (V{".exe", ".bat", ".cmd"}));
}

// A scratch tree and environment for the executable search.
class ExeSearchTest : public ::testing::Test {
 protected:
  testing::FakeDesktop system;
  void SetUp() override {
    system.files = {{"C:\\bin\\tool.exe", FileKind::file},
                    {"C:\\bin\\both.exe", FileKind::file},
                    {"C:\\other\\both.exe", FileKind::file},
                    {"C:\\bin\\script.bat", FileKind::file},
                    {"C:\\bin\\dir.exe", FileKind::directory},
                    {"C:\\other\\dir.exe", FileKind::file},
                    {"here.exe", FileKind::file},
                    {"shadow.exe", FileKind::file},
                    {"C:\\bin\\shadow.exe", FileKind::file},
                    {"rel\\relonly.exe", FileKind::file},
                    {"C:/apps/noext.exe", FileKind::file},
                    {"C:/apps/plain", FileKind::file},
                    {"C:/apps/data.txt", FileKind::file},
                    {"work\\sub\\prog.cmd", FileKind::file}};
    // Makes the two paths one file, so the match in the current directory does not end in the
    // error that here gets.
    system.sameFileAliases = {{"shadow.exe", "C:\\bin\\shadow.exe"}};
    // Order matters: C:\bin precedes C:\other, so both.exe comes from C:\bin. The list also holds
    // an empty, a quoted and a relative entry. PATHEXT is not set, so the default extensions let
    // script find script.bat.
    system.env = {"Path=C:\\bin;;\"C:\\other\";rel"};
  }
  std::string resolved(const std::string& path, const std::string& workdir = "") {
    auto r = resolveProgram(system, path, workdir);
    return r ? r.value() : "error: " + r.error().message;
  }
};

// A match through the current directory or the relative entry rel is reported as an error instead
// of being returned.
TEST_F(ExeSearchTest, BareNamesThroughCurrentDirectoryAndPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"tool", "C:\\bin\\tool.exe"},
      {"tool.exe", "C:\\bin\\tool.exe"},
      {"both.exe", "C:\\bin\\both.exe"},
      {"script", "C:\\bin\\script.bat"},
      {"dir.exe", "C:\\other\\dir.exe"},  // a directory never matches
      {"missing", "error: find missing: executable file not found in %PATH%"},
      {"here", "error: find here: cannot run executable found relative to current directory"},
      {"relonly", "error: find relonly: cannot run executable found relative to current directory"},
      // The same file found through an absolute entry is taken from there.
      {"shadow", "C:\\bin\\shadow.exe"},
      {"", "error: start: no command"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(resolved(in), out) << in;
}

TEST_F(ExeSearchTest, NoDefaultCurrentDirectorySkipsTheCurrentDirectory) {
  system.env.push_back("NoDefaultCurrentDirectoryInExePath=");
  // Index 0 is still the Path entry from SetUp, because push_back adds at the end. The new value
  // leaves C:\bin as the sole directory, without the empty and relative entries.
  system.env[0] = "Path=C:\\bin";
  EXPECT_EQ(resolved("here"), "error: find here: executable file not found in %PATH%");
  EXPECT_EQ(resolved("tool"), "C:\\bin\\tool.exe");
}

// A listed extension, in either case, returns the path unchanged; .txt is not listed, so that file
// must exist; with no extension, the listed ones are tried.
TEST_F(ExeSearchTest, AbsolutePathsUseListedExtensionsAsTheyAre) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:/apps/noext.exe", "C:/apps/noext.exe"},
      {"C:/apps/ghost.EXE", "C:/apps/ghost.EXE"},  // not tested for existence
      {"C:/apps/noext", "C:/apps/noext.exe"},
      {"C:/apps/data.txt", "C:/apps/data.txt"},
      {"C:/apps/gone.txt", "error: find C:/apps/gone.txt: file does not exist"},
      {"C:/apps/gone", "error: find C:/apps/gone: executable file not found"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(resolved(in), out) << in;
}

TEST_F(ExeSearchTest, RelativePathsResolveAgainstTheWorkingDirectory) {
  system.files["C:\\work\\sub\\prog.cmd"] = FileKind::file;
  system.files["D:\\x.exe"] = FileKind::file;
  system.files["D:\\w\\y.exe"] = FileKind::file;
  // Unlike an absolute path, sub\prog.exe is tested for existence although .exe is listed. A
  // relative working directory gives a relative result.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"sub\\prog", "work", "work\\sub\\prog.cmd"},
      {"sub\\prog", "C:/work", "C:\\work\\sub\\prog.cmd"},
      {"sub\\prog", "", "error: find sub\\prog: executable file not found"},
      {"sub\\prog.exe", "", "error: find sub\\prog.exe: file does not exist"},
      // Rooted: the working directory's volume; drive-relative: its own drive only.
      {"\\x", "D:/w", "D:\\x.exe"},
      {"D:y", "D:/w", "D:\\w\\y.exe"},
      {"E:y", "D:/w", "error: find E:y: executable file not found"},
      // An absolute path ignores the working directory.
      {"C:/apps/noext", "D:/w", "C:/apps/noext.exe"},
  };
  for (const auto& [path, workdir, out] : cases) {
    EXPECT_EQ(resolved(path, workdir), out) << path << " in " << workdir;
  }
}

TEST(JoinWindowsPath, CleansWithBothSeparators) {
  EXPECT_EQ(joinWindowsPath("C:\\Windows\\", "notepad.exe"), "C:\\Windows\\notepad.exe");
  EXPECT_EQ(joinWindowsPath("C:/a/./b/..", "x.exe"), "C:\\a\\x.exe");
  EXPECT_EQ(joinWindowsPath(".", "x.exe"), "x.exe");
  // The server and share act as the volume, so .. cannot climb above them.
  EXPECT_EQ(joinWindowsPath("\\\\srv\\share\\..\\d", "x"), "\\\\srv\\share\\d\\x");
  EXPECT_EQ(joinWindowsPath("C:\\..", "x"), "C:\\x");
}

}  // namespace
}  // namespace startlets
