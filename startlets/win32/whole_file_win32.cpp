/*
 * Writes the bytes to a temporary file, flushes and closes it, then renames it to the target, so a
 * failure while writing leaves the target as it was. TemporaryFile covers the early returns: until
 * renamed() is called, leaving the function deletes the temporary file. On success the result is
 * the target's full path.
 */
#include "startlets/win32/whole_file_win32.hpp"

#include <utility>

#include "startlets/text/format.hpp"
#include "startlets/win32/output_win32.hpp"
#include "startlets/win32/win32_text.hpp"

namespace startlets::win32 {
namespace {

// The temporary file: open for writing until close(), and deleted (closed
// first) when it goes out of scope, unless the rename took it.
class TemporaryFile {
 public:
  TemporaryFile(HANDLE handle, std::wstring path) : handle_(handle), path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    // The file was opened with no sharing, so it could not be deleted while this handle is open.
    close();
    if (!path_.empty()) DeleteFileW(path_.c_str());
  }
  HANDLE handle() const { return handle_; }
  const std::wstring& path() const { return path_; }
  bool close() {
    // The destructor calls this again after an explicit close; the reset handle keeps it from
    // being closed twice.
    if (handle_ == INVALID_HANDLE_VALUE) return true;
    const bool closed = CloseHandle(handle_) != FALSE;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }
  // An empty path tells the destructor that there is nothing left to delete.
  void renamed() { path_.clear(); }

 private:
  HANDLE handle_;
  std::wstring path_;
};

}  // namespace

Result<std::string, FileWriteFailure> writeFileWhole(const std::string& target,
                                                     std::string_view bytes, bool replace) {
  auto full = fullPath("write", widen(target));
  if (!full) return FileWriteFailure{false, target, full.error().message};
  const std::string shown = narrow(full.value());
  const auto failed = [&shown](DWORD code) {
    return FileWriteFailure{false, shown, systemError("write", shown, code).message};
  };
  const FileWriteFailure namesFolder{false, shown,
                                     concat("write ", shown, ": names a folder, not a file")};
  const auto temporaryPath = temporaryPathFor(shown, GetCurrentProcessId());
  if (!temporaryPath) return namesFolder;

  // CREATE_NEW: never a file of someone else's, which would then be deleted.
  SECURITY_ATTRIBUTES notInherited{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  const std::wstring wideTemporary = widen(*temporaryPath);
  HANDLE handle = CreateFileW(wideTemporary.c_str(), GENERIC_WRITE, 0, &notInherited, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failed(GetLastError());
  TemporaryFile temporary(handle, wideTemporary);
  // The error code is read before the return destroys the temporary file, whose cleanup calls
  // could overwrite it.
  if (!writeAll(temporary.handle(), bytes)) return failed(GetLastError());
  if (!FlushFileBuffers(temporary.handle())) return failed(GetLastError());
  // Closed before the rename, which the unshared handle would block.
  if (!temporary.close()) return failed(GetLastError());

  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!MoveFileExW(temporary.path().c_str(), full.value().c_str(), flags)) {
    // Saved first, since GetFileAttributesW may replace the last error.
    const DWORD code = GetLastError();
    const DWORD attributes = GetFileAttributesW(full.value().c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return namesFolder;
    }
    // The flag alone tells the caller that the target exists; the message stays empty.
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
      return FileWriteFailure{true, shown, ""};
    }
    return failed(code);
  }
  temporary.renamed();
  return shown;
}

}  // namespace startlets::win32
