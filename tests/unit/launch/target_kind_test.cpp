// What an entry's path names (program, shortcut, document, folder, URL),
// the program that opens a document or URL, and the name its entry adopts.
#include <gtest/gtest.h>

#include "fake_desktop.hpp"
#include "startlets/launch/target_kind.hpp"

namespace startlets {
namespace {

using testing::FakeDesktop;

TEST(UrlScheme, TakesASchemeOfTwoOrMoreCharactersAndNeverADrive) {
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"https://example.org/a?b=c:d", "https"},
      {"mailto:team@example.org", "mailto"},
      {"chat-app+v2.x:join/42", "chat-app+v2.x"},
      {"ms-settings:", "ms-settings"},
      {"file:///C:/docs/a.txt", "file"},
      {"C:\\docs\\a.txt", std::nullopt},  // a drive letter is one letter
      {"C:/docs/a.txt", std::nullopt},
      {"c:relative.txt", std::nullopt},
      {"2fa:code", std::nullopt},  // a scheme starts with a letter
      {"my tool:x", std::nullopt},
      {"\\\\host\\share\\a:b", std::nullopt},
      {"notes", std::nullopt},
      {":x", std::nullopt},
  };
  for (const auto& [path, scheme] : cases) EXPECT_EQ(urlScheme(path), scheme) << path;
}

TEST(TargetKind, ExistingFilesOfOtherTypesAreDocumentsAndProgramsStayPrograms) {
  FakeDesktop system;
  system.env = {"PATHEXT=.COM;.EXE;.BAT;.CMD", "path=C:\\bin"};
  system.files = {{"C:\\d\\notes.txt", FileKind::file},     {"C:\\d\\Report.DOCX", FileKind::file},
                  {"C:\\d\\run.bat", FileKind::file},       {"C:\\d\\run.CMD", FileKind::file},
                  {"C:\\d\\tool.exe", FileKind::file},      {"C:\\d\\README", FileKind::file},
                  {"C:\\d\\projects", FileKind::directory}, {"C:\\d\\app", FileKind::directory},
                  {"C:\\d\\app.exe", FileKind::file},       {"C:\\d\\Editor.lnk", FileKind::file}};
  const std::pair<std::string, TargetKind> cases[] = {
      {"C:\\d\\notes.txt", TargetKind::document},
      {"C:\\d\\Report.DOCX", TargetKind::document},
      // What the system runs as a program is started as before.
      {"C:\\d\\run.bat", TargetKind::program},
      {"C:\\d\\run.CMD", TargetKind::program},
      {"C:\\d\\tool.exe", TargetKind::program},
      // A file without an extension is no document: it starts (or fails) as before.
      {"C:\\d\\README", TargetKind::program},
      {"C:\\d\\projects", TargetKind::folder},
      // A folder beside a program of its name: the program starts, as before.
      {"C:\\d\\app", TargetKind::program},
      {"C:\\d\\Editor.lnk", TargetKind::shortcut},
      // Nothing there: a program, which the path check and the start report.
      {"C:\\d\\gone.txt", TargetKind::program},
      {"https://example.org", TargetKind::url},
  };
  for (const auto& [path, kind] : cases) {
    EXPECT_EQ(static_cast<int>(targetKindOf(system, path)), static_cast<int>(kind)) << path;
  }
}

TEST(TargetKind, AnExtensionAddedToPathextMakesAProgram) {
  FakeDesktop system;
  system.env = {"PATHEXT=.EXE;.PY"};
  system.files = {{"C:\\d\\job.py", FileKind::file}, {"C:\\d\\job.txt", FileKind::file}};
  EXPECT_EQ(targetKindOf(system, "C:\\d\\job.py"), TargetKind::program);
  EXPECT_EQ(targetKindOf(system, "C:\\d\\job.txt"), TargetKind::document);
}

class ShellTargetTest : public ::testing::Test {
 protected:
  FakeDesktop system;
  void SetUp() override {
    system.env = {"DOCS=C:\\d"};
    system.currentDirectory = "C:\\here";
    system.files = {{"C:\\d\\notes.txt", FileKind::file},
                    {"notes.txt", FileKind::file},
                    {"C:\\d\\projects", FileKind::directory},
                    {"C:\\d\\odd.xyz", FileKind::file},
                    {"C:\\d\\tool.exe", FileKind::file}};
    system.associations = {{".txt", "C:\\Tools\\editor.exe"},
                           {"https", "C:\\Apps\\browser.exe"},
                           {"chat", "C:\\Apps\\chat.exe"}};
  }
  static Entry entry(std::string path, std::string procname = "", bool adopt = true) {
    Entry e;
    e.Path = std::move(path);
    e.Procname = std::move(procname);
    e.Adopt = adopt;
    return e;
  }
  // "<shown> | <key> | <handler or its error> | <adoption name> | <name of
  // the processes whose windows are the entry's>", or "none" for a program.
  std::string described(const Entry& e) {
    const std::optional<ShellTarget> target = shellTargetOf(system, e);
    const std::string names = adoptionName(e, target) + " | " + executableNameOf(e, target);
    if (!target) return "none | " + names;
    return shownTarget(*target) + " | " + target->associationKey + " | " +
           (target->handler ? target->handler.value()
                            : "error: " + target->handler.error().message) +
           " | " + names;
  }
};

TEST_F(ShellTargetTest, NamesTheTargetItsProgramAndWhatTheEntryAdopts) {
  const std::pair<Entry, std::string> cases[] = {
      {entry("%DOCS%\\notes.txt"),
       R"(the document 'C:\d\notes.txt' | .txt | C:\Tools\editor.exe | editor.exe | editor.exe)"},
      // A relative document is shown with its full path.
      {entry("notes.txt"),
       R"(the document 'C:\here\notes.txt' | .txt | C:\Tools\editor.exe | editor.exe | editor.exe)"},
      {entry("C:\\d\\notes.txt", "notes.exe"),
       R"(the document 'C:\d\notes.txt' | .txt | C:\Tools\editor.exe | notes.exe | notes.exe)"},
      {entry("C:\\d\\notes.txt", "notes.exe", false),
       R"(the document 'C:\d\notes.txt' | .txt | C:\Tools\editor.exe |  | notes.exe)"},
      {entry("C:\\d\\notes.txt", "", false),
       R"(the document 'C:\d\notes.txt' | .txt | C:\Tools\editor.exe |  | editor.exe)"},
      {entry("HTTPS://example.org/x"),
       "'HTTPS://example.org/x' | https | C:\\Apps\\browser.exe | browser.exe | browser.exe"},
      {entry("chat:room/42"), "'chat:room/42' | chat | C:\\Apps\\chat.exe | chat.exe | chat.exe"},
      // The shell itself opens a folder; it always runs, so it is never
      // adopted, but the folder's window is one of its windows.
      {entry("C:\\d\\projects"),
       R"(the folder 'C:\d\projects' |  | explorer.exe |  | explorer.exe)"},
      {entry("C:\\d\\projects", "explorer.exe"),
       R"(the folder 'C:\d\projects' |  | explorer.exe | explorer.exe | explorer.exe)"},
      {entry("C:\\d\\odd.xyz"),
       "the document 'C:\\d\\odd.xyz' | .xyz | error: No application is associated with the "
       "specified file for this operation. |  | "},
      {entry("C:\\d\\tool.exe", "tool.exe"), "none | tool.exe | tool.exe"},
      {entry("C:\\d\\tool.exe", "tool.exe", false), "none |  | tool.exe"},
  };
  for (const auto& [e, expected] : cases) EXPECT_EQ(described(e), expected) << e.Path;
}

}  // namespace
}  // namespace startlets
