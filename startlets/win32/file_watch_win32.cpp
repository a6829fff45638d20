#include "startlets/win32/file_watch_win32.hpp"

#include <cstddef>
#include <cstring>
#include <optional>

#include "startlets/win32/win32_text.hpp"

namespace startlets::win32 {
namespace {

// A save is a write (last write time, size), a creation, or a rename of
// another file over this one (file name).
constexpr DWORD kChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE |
                           FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_CREATION;
constexpr std::size_t kBufferBytes = 16 * 1024;

// The last element of a path (all of it when it has no separator).
std::wstring lastElement(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

// The long form of an existing path; nullopt when the system has none (the
// path does not exist).
std::optional<std::wstring> longPath(const std::wstring& path) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetLongPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.assign(length, L'\0');
  }
}

bool sameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

Result<std::unique_ptr<FileWatch>> FileWatch::start(const std::string& path) {
  auto full = fullPath("watch", widen(path));
  if (!full) return full.error();
  const std::wstring& file = full.value();
  const std::size_t separator = file.find_last_of(L"\\/");
  if (separator == std::wstring::npos || separator + 1 == file.size()) {
    return Error{systemMessage(ERROR_INVALID_NAME)};
  }
  // A drive's root keeps its separator ("C:\"): "C:" alone is the drive's
  // current folder.
  std::wstring folderPath = file.substr(0, separator);
  if (folderPath.size() == 2 && folderPath[1] == L':') folderPath += L'\\';
  // Records name the file by its long name; a file that does not exist yet
  // has the name it was given.
  const std::optional<std::wstring> longFile = longPath(file);
  std::wstring name = lastElement(longFile ? *longFile : file);
  // Shared for deleting too, so that the watch never keeps anyone from
  // removing or renaming the folder.
  OwnedHandle folder(CreateFileW(folderPath.c_str(), FILE_LIST_DIRECTORY,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                                 nullptr));
  if (!folder.valid()) return Error{systemMessage(GetLastError())};
  // Manual reset: it stays signalled until the news is taken.
  OwnedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event.valid()) return Error{systemMessage(GetLastError())};
  std::unique_ptr<FileWatch> watch(
      new FileWatch(std::move(folder), std::move(event), std::move(folderPath), std::move(name)));
  if (Status armed = watch->arm(); !armed) return armed.error();
  return watch;
}

FileWatch::FileWatch(OwnedHandle folder, OwnedHandle event, std::wstring folderPath,
                     std::wstring name)
    : folder_(std::move(folder)),
      event_(std::move(event)),
      folderPath_(std::move(folderPath)),
      name_(std::move(name)),
      buffer_(kBufferBytes / sizeof(DWORD)) {}

FileWatch::~FileWatch() {
  if (!pending_) return;
  // The system writes into buffer_ until the read is over: wait for the
  // cancelled read to end before the buffer goes.
  CancelIoEx(folder_.get(), &overlapped_);
  DWORD ignored = 0;
  GetOverlappedResult(folder_.get(), &overlapped_, &ignored, TRUE);
}

Status FileWatch::arm() {
  ResetEvent(event_.get());
  overlapped_ = OVERLAPPED{};
  overlapped_.hEvent = event_.get();
  if (!ReadDirectoryChangesW(folder_.get(), buffer_.data(),
                             static_cast<DWORD>(buffer_.size() * sizeof(DWORD)), FALSE, kChanges,
                             nullptr, &overlapped_, nullptr)) {
    return failure(GetLastError());
  }
  pending_ = true;
  return Ok();
}

Result<bool> FileWatch::takeNews() {
  if (failed_ || !pending_) return false;
  DWORD bytes = 0;
  bool news = false;
  if (GetOverlappedResult(folder_.get(), &overlapped_, &bytes, FALSE)) {
    pending_ = false;
    // No bytes: more changes came than the buffer holds, and the system
    // dropped them; the file may be among them.
    news = bytes == 0 || namesTheFile(bytes);
  } else {
    const DWORD code = GetLastError();
    if (code == ERROR_IO_INCOMPLETE) return false;
    pending_ = false;
    // The same loss of count, as some file systems (network folders) say it.
    if (code != ERROR_NOTIFY_ENUM_DIR) return failure(code);
    news = true;
  }
  // A folder that was removed or renamed away may still give news through
  // the open handle, but no longer of the file at the watched path.
  const DWORD attributes = GetFileAttributesW(folderPath_.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return failure(GetLastError());
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return failure(ERROR_DIRECTORY);
  if (Status armed = arm(); !armed) return armed.error();
  return news;
}

bool FileWatch::namesTheFile(DWORD bytes) const {
  const auto* base = reinterpret_cast<const std::byte*>(buffer_.data());
  const std::size_t header = offsetof(FILE_NOTIFY_INFORMATION, FileName);
  for (std::size_t offset = 0; offset + header <= bytes;) {
    FILE_NOTIFY_INFORMATION record;
    std::memcpy(&record, base + offset, header);
    if (offset + header + record.FileNameLength > bytes) break;
    // A removal alone is not news: an editor's save that deletes and
    // creates the file comes as the creation that follows.
    if (record.Action == FILE_ACTION_ADDED || record.Action == FILE_ACTION_MODIFIED ||
        record.Action == FILE_ACTION_RENAMED_NEW_NAME) {
      std::wstring name(record.FileNameLength / sizeof(wchar_t), L'\0');
      std::memcpy(name.data(), base + offset + header, name.size() * sizeof(wchar_t));
      if (isTheFile(name)) return true;
    }
    if (record.NextEntryOffset == 0) break;
    offset += record.NextEntryOffset;
  }
  return false;
}

bool FileWatch::isTheFile(const std::wstring& recordName) const {
  if (sameName(recordName, name_)) return true;
  // A record may give the short form of a name ("STARTL~1.JSO"): the file's
  // long name decides, while it exists under that name.
  if (recordName.find(L'~') == std::wstring::npos) return false;
  const std::optional<std::wstring> longFile = longPath(
      folderPath_ + (folderPath_.back() == L'\\' ? L"" : L"\\") + recordName);
  return longFile && sameName(lastElement(*longFile), name_);
}

Error FileWatch::failure(DWORD code) {
  failed_ = true;
  return Error{systemMessage(code)};
}

}  // namespace startlets::win32
