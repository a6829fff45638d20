// A watch of one file through the system's change notifications on its
// folder: one overlapped read of the folder's changes is always pending, and
// its event handle is signalled when the system has news, so that a message
// loop can wait on it with everything else and costs nothing meanwhile.
// Only news of the watched file counts: its folder holds other files that
// change all the time (main.log is written with every line).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "startlets/result.hpp"
#include "startlets/win32/handle.hpp"
#include "startlets/win32/windows_api.hpp"

namespace startlets::win32 {

class FileWatch {
 public:
  // Starts watching the file at `path` (it need not exist yet; its folder
  // must). The error is the system's message.
  static Result<std::unique_ptr<FileWatch>> start(const std::string& path);
  // Cancels the pending reads and waits until the system has let go of
  // their buffers.
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Signalled when the system has news of the folder; null once the watch
  // has failed, so that a loop stops waiting on it.
  HANDLE event() const { return failed_ ? nullptr : event_.get(); }

  // Takes the news that signalled event() and asks for the next: true when
  // the watched file was written, created, replaced or renamed over (or the
  // system lost count of the changes), false when the news was of other
  // files only or no news had come. The error comes once, when the folder
  // can no longer be watched (removed, renamed away, or the system refuses
  // the next read), as the system's message: the watch is over then.
  Result<bool> takeNews();

 private:
  // One overlapped read of a folder's changes, pending while the watch
  // lasts. Both reads signal the watch's one event.
  struct FolderRead {
    OwnedHandle folder;
    DWORD changes = 0;
    OVERLAPPED overlapped{};
    // DWORD-aligned, as the system's records require.
    std::vector<DWORD> buffer;
    bool pending = false;
  };

  FileWatch(OwnedHandle event, std::wstring folderPath, std::wstring name);
  // Asks the system for the folder's next changes; false (the reason in
  // GetLastError) when it refuses.
  bool arm(FolderRead& read);
  // The completed read's length in bytes (0: the system lost count);
  // nullopt while it is still pending.
  Result<std::optional<DWORD>> complete(FolderRead& read);
  // Whether the parent's news (`bytes` of records) says that the folder
  // was removed or renamed away, and another folder or none is at its path.
  bool folderGone(DWORD bytes) const;
  // Whether the folder's news (`bytes` of records) names the file.
  bool namesTheFile(DWORD bytes) const;
  // Whether `recordName` (a name of the folder as a change record gives it,
  // which may be the short form) is the watched file's.
  bool isTheFile(const std::wstring& recordName) const;
  // Cancels the pending reads and closes the folders.
  void letGo();
  // Ends the watch, letting go of the folders; the error is the system's
  // message for `code`.
  Error failure(DWORD code);

  OwnedHandle event_;
  std::wstring folderPath_;
  std::wstring name_;  // the file's long name
  // The file's folder: its files' changes. 16 KB: a burst of changes larger
  // than that comes as the system's loss of count, which counts as news.
  FolderRead folder_;
  // The folder's parent, for the folder's own removal or renaming, which
  // the folder's read may never report; absent for a drive's root.
  std::unique_ptr<FolderRead> parent_;
  std::wstring folderName_;  // the folder's long name, as the parent's records give it
  bool failed_ = false;
};

}  // namespace startlets::win32
