// The watch of one file through its folder's change notifications, for
// real: the ways a file is saved are news, changes of the folder's other
// files are not, and a folder renamed away ends the watch with one error.
// Every step waits for the watch's event, never for a fixed time.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "e2e_harness.hpp"
#include "startlets/win32/file_watch_win32.hpp"

namespace startlets::e2e {
namespace {

using win32::FileWatch;

constexpr DWORD kNewsWaitMs = 10000;

std::unique_ptr<FileWatch> watchOf(const std::string& path) {
  auto watch = FileWatch::start(path);
  EXPECT_TRUE(watch.ok()) << path << ": " << watch.error().message;
  return watch ? std::move(watch.value()) : nullptr;
}

// The watch's next news; nullopt when none came within the wait.
std::optional<Result<bool>> nextNews(FileWatch& watch) {
  HANDLE event = watch.event();
  if (!event || WaitForSingleObject(event, kNewsWaitMs) != WAIT_OBJECT_0) return std::nullopt;
  return watch.takeNews();
}

// What the news said until one named the file: how many did not first.
struct Waited {
  bool named = false;  // some news named the file
  int others = 0;      // news before it that did not
  std::string error;   // the watch's error, when it failed instead
};

Waited waitForTheFile(FileWatch& watch) {
  Waited waited;
  while (const auto news = nextNews(watch)) {
    if (!*news) {
      waited.error = news->error().message;
      return waited;
    }
    if (news->value()) {
      waited.named = true;
      return waited;
    }
    ++waited.others;
  }
  return waited;
}

bool replaceByRename(const std::string& from, const std::string& to) {
  return MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

TEST(FileWatchWin32, EveryWayOfSavingTheFileIsNews) {
  const struct {
    const char* how;
    bool existsBefore;
    // The name the watch is given; the file is saved as "startlets.json".
    const char* watchedName;
    std::function<void(const Scratch&)> save;
  } cases[] = {
      {"a write", true, "startlets.json",
       [](const Scratch& dir) { writeWhole(dir / "startlets.json", R"({"entries":[1]})"); }},
      {"an append", true, "startlets.json",
       [](const Scratch& dir) {
         std::ofstream out(widen(dir / "startlets.json").c_str(), std::ios::app);
         out << "\n";
       }},
      {"a temporary file renamed over it", true, "startlets.json",
       [](const Scratch& dir) {
         writeWhole(dir / "startlets.json.tmp", R"({"entries":[2]})");
         EXPECT_TRUE(replaceByRename(dir / "startlets.json.tmp", dir / "startlets.json"));
       }},
      {"a delete and a new file (an editor's save)", true, "startlets.json",
       [](const Scratch& dir) {
         EXPECT_TRUE(DeleteFileW(widen(dir / "startlets.json").c_str()));
         writeWhole(dir / "startlets.json", R"({"entries":[3]})");
       }},
      {"the file's first creation", false, "startlets.json",
       [](const Scratch& dir) { writeWhole(dir / "startlets.json", R"({"entries":[]})"); }},
      {"a write, watched under another case", true, "STARTLETS.JSON",
       [](const Scratch& dir) { writeWhole(dir / "startlets.json", R"({"entries":[4]})"); }},
  };
  for (const auto& c : cases) {
    Scratch dir;
    if (c.existsBefore) writeWhole(dir / "startlets.json", R"({"entries":[]})");
    const auto watch = watchOf(dir / c.watchedName);
    ASSERT_NE(watch, nullptr) << c.how;
    c.save(dir);
    const Waited waited = waitForTheFile(*watch);
    EXPECT_TRUE(waited.named) << c.how << ": " << waited.error;
  }
}

TEST(FileWatchWin32, ChangesOfTheFolderOtherFilesAreNoNews) {
  Scratch dir;
  writeWhole(dir / "startlets.json", R"({"entries":[]})");
  writeWhole(dir / "main.log", "");
  const auto watch = watchOf(dir / "startlets.json");
  ASSERT_NE(watch, nullptr);
  const struct {
    const char* change;
    std::function<void()> make;
  } others[] = {
      {"a line appended to the log",
       [&] {
         std::ofstream out(widen(dir / "main.log").c_str(), std::ios::app);
         out << "12:00:00.000000 run.cpp:1: a line\n";
       }},
      {"a file whose name starts with the watched one's",
       [&] { writeWhole(dir / "startlets.json.bak", "{}"); }},
      {"another file created", [&] { writeWhole(dir / "draft.json", "{}"); }},
      {"the file itself removed (no new one yet)",
       [&] { EXPECT_TRUE(DeleteFileW(widen(dir / "startlets.json").c_str())); }},
      {"a file renamed away to another name",
       [&] {
         EXPECT_TRUE(MoveFileW(widen(dir / "draft.json").c_str(), widen(dir / "old.json").c_str()));
       }},
  };
  for (const auto& other : others) {
    other.make();
    const auto news = nextNews(*watch);
    ASSERT_TRUE(news.has_value()) << other.change << ": no news of the folder at all";
    ASSERT_TRUE(news->ok()) << other.change << ": " << news->error().message;
    EXPECT_FALSE(news->value()) << other.change;
  }
  // The watch goes on: the file's next save is news, and everything before
  // it was not.
  writeWhole(dir / "startlets.json", R"({"entries":[]})");
  const Waited waited = waitForTheFile(*watch);
  EXPECT_TRUE(waited.named) << waited.error;
}

// Only renaming: Wine keeps a removed folder until the last handle to it
// is closed, and reports nothing to a read pending on it meanwhile (the
// real system ends such a read with an error, which the watch takes as its
// end like any other).
TEST(FileWatchWin32, AFolderRenamedAwayEndsTheWatchWithOneErrorAndIsLetGo) {
  const struct {
    const char* what;
    bool madeAnew;  // a new folder of the old name, with a file of the watched name
  } ends[] = {{"renamed away", false}, {"renamed away and made anew", true}};
  for (const auto& end : ends) {
    Scratch dir;
    const std::string folder = dir / "settings", moved = dir / "settings-moved";
    ASSERT_TRUE(CreateDirectoryW(widen(folder).c_str(), nullptr));
    writeWhole(folder + "\\startlets.json", R"({"entries":[]})");
    const auto watch = watchOf(folder + "\\startlets.json");
    ASSERT_NE(watch, nullptr) << end.what;
    ASSERT_TRUE(MoveFileW(widen(folder).c_str(), widen(moved).c_str())) << GetLastError();
    if (end.madeAnew) {
      ASSERT_TRUE(CreateDirectoryW(widen(folder).c_str(), nullptr));
      writeWhole(folder + "\\startlets.json", R"({"entries":[]})");
    }
    const Waited waited = waitForTheFile(*watch);
    EXPECT_FALSE(waited.named) << end.what;
    EXPECT_FALSE(waited.error.empty())
        << end.what << ": no error after " << waited.others << " news";
    // Over: nothing more to wait on, and no second error.
    EXPECT_EQ(watch->event(), nullptr) << end.what;
    const Result<bool> after = watch->takeNews();
    EXPECT_TRUE(after.ok() && !after.value()) << end.what;
    // Let go of: the moved folder, once removed, is gone at once.
    EXPECT_TRUE(DeleteFileW(widen(moved + "\\startlets.json").c_str())) << end.what;
    EXPECT_TRUE(RemoveDirectoryW(widen(moved).c_str())) << end.what;
    EXPECT_EQ(GetFileAttributesW(widen(moved).c_str()), INVALID_FILE_ATTRIBUTES) << end.what;
  }
}

TEST(FileWatchWin32, AFolderRenamedButStillAtItsPathIsStillWatched) {
  const struct {
    const char* what;
    std::vector<std::string> names;  // the folder's names in turn
  } renames[] = {
      {"its case changed", {"Settings"}},
      {"renamed away and back", {"settings-moved", "settings"}},
  };
  for (const auto& rename : renames) {
    Scratch dir;
    ASSERT_TRUE(CreateDirectoryW(widen(dir / "settings").c_str(), nullptr));
    writeWhole(dir / "settings\\startlets.json", R"({"entries":[]})");
    const auto watch = watchOf(dir / "settings\\startlets.json");
    ASSERT_NE(watch, nullptr) << rename.what;
    std::string from = "settings";
    for (const std::string& to : rename.names) {
      ASSERT_TRUE(MoveFileW(widen(dir / from).c_str(), widen(dir / to).c_str()))
          << rename.what << ": " << GetLastError();
      from = to;
    }
    writeWhole(dir / (from + "\\startlets.json"), R"({"entries":[1]})");
    const Waited waited = waitForTheFile(*watch);
    EXPECT_TRUE(waited.named) << rename.what << ": " << waited.error;
  }
}

TEST(FileWatchWin32, AFolderThatDoesNotExistCannotBeWatched) {
  Scratch dir;
  auto watch = FileWatch::start(dir / "missing\\startlets.json");
  ASSERT_FALSE(watch.ok());
  EXPECT_EQ(watch.error().message, win32::systemMessage(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace startlets::e2e
