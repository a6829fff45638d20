#include "startlets/win32/file_watch_win32.hpp"

#include <cstddef>
#include <cstring>
#include <cstdint>
#include <optional>
#include <utility>

#include "startlets/win32/win32_text.hpp"

namespace startlets::win32 {
namespace {

// A save is a write (last write time, size), a creation, or a rename of
// another file over this one (file name).
constexpr DWORD kFileChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE |
                               FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_CREATION;
constexpr std::size_t kFileBufferBytes = 16 * 1024;
// The parent's folders coming, going and renamed: little news, little room.
constexpr DWORD kFolderChanges = FILE_NOTIFY_CHANGE_DIR_NAME;
constexpr std::size_t kFolderBufferBytes = 4 * 1024;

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

// `path` joined with `name` by one separator (a drive's root has one).
std::wstring inFolder(const std::wstring& path, const std::wstring& name) {
  return path + (path.back() == L'\\' ? L"" : L"\\") + name;
}

// The folder that holds `path`; nullopt for a drive's root and a server's
// name. A drive's root keeps its separator ("C:\" with one backslash): "C:"
// alone is the drive's current folder.
std::optional<std::wstring> parentOf(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos || separator + 1 == path.size() || separator < 2) {
    return std::nullopt;
  }
  std::wstring parent = path.substr(0, separator);
  if (parent.size() == 2 && parent[1] == L':') parent += L'\\';
  return parent;
}

// A folder opened for reading its changes. Shared for deleting too, so that
// the watch never keeps anyone from removing or renaming it.
OwnedHandle openFolder(const std::wstring& path) {
  return OwnedHandle(CreateFileW(
      path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
}

// The volume and file index that tell one folder from any other; nullopt
// when the system gives none.
std::optional<std::pair<DWORD, std::uint64_t>> identityOf(HANDLE folder) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(folder, &information)) return std::nullopt;
  return std::pair<DWORD, std::uint64_t>(
      information.dwVolumeSerialNumber,
      (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow);
}

// Whether `matches(action, name)` holds for one of the change records in
// the first `bytes` bytes of `buffer`.
template <class Matches>
bool anyRecord(const std::vector<DWORD>& buffer, DWORD bytes, Matches matches) {
  const auto* base = reinterpret_cast<const std::byte*>(buffer.data());
  const std::size_t header = offsetof(FILE_NOTIFY_INFORMATION, FileName);
  for (std::size_t offset = 0; offset + header <= bytes;) {
    FILE_NOTIFY_INFORMATION record;
    std::memcpy(&record, base + offset, header);
    if (offset + header + record.FileNameLength > bytes) break;
    std::wstring name(record.FileNameLength / sizeof(wchar_t), L'\0');
    std::memcpy(name.data(), base + offset + header, name.size() * sizeof(wchar_t));
    if (matches(record.Action, name)) return true;
    if (record.NextEntryOffset == 0) break;
    offset += record.NextEntryOffset;
  }
  return false;
}

}  // namespace

Result<std::unique_ptr<FileWatch>> FileWatch::start(const std::string& path) {
  auto full = fullPath("watch", widen(path));
  if (!full) return full.error();
  const std::wstring& file = full.value();
  const std::optional<std::wstring> folderPath = parentOf(file);
  if (!folderPath) return Error{systemMessage(ERROR_INVALID_NAME)};
  // Records name the file by its long name; a file that does not exist yet
  // has the name it was given.
  const std::optional<std::wstring> longFile = longPath(file);
  // Manual reset: it stays signalled until the news is taken.
  OwnedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event.valid()) return Error{systemMessage(GetLastError())};
  std::unique_ptr<FileWatch> watch(
      new FileWatch(std::move(event), *folderPath, lastElement(longFile ? *longFile : file)));
  watch->folder_.folder = openFolder(*folderPath);
  if (!watch->folder_.folder.valid()) return Error{systemMessage(GetLastError())};
  watch->folder_.changes = kFileChanges;
  watch->folder_.buffer.resize(kFileBufferBytes / sizeof(DWORD));
  if (!watch->arm(watch->folder_)) return Error{systemMessage(GetLastError())};
  // Without the parent's news the folder's removal may go unseen, but its
  // file is still watched: no reason to refuse.
  if (const std::optional<std::wstring> parentPath = parentOf(*folderPath)) {
    auto parent = std::make_unique<FolderRead>();
    parent->folder = openFolder(*parentPath);
    parent->changes = kFolderChanges;
    parent->buffer.resize(kFolderBufferBytes / sizeof(DWORD));
    const std::optional<std::wstring> longFolder = longPath(*folderPath);
    watch->folderName_ = lastElement(longFolder ? *longFolder : *folderPath);
    if (parent->folder.valid() && watch->arm(*parent)) watch->parent_ = std::move(parent);
  }
  return watch;
}

FileWatch::FileWatch(OwnedHandle event, std::wstring folderPath, std::wstring name)
    : event_(std::move(event)), folderPath_(std::move(folderPath)), name_(std::move(name)) {}

FileWatch::~FileWatch() { letGo(); }

void FileWatch::letGo() {
  // The system writes into a read's buffer until the read is over: wait
  // for each cancelled read to end before its buffer goes.
  for (FolderRead* read : {&folder_, parent_.get()}) {
    if (!read) continue;
    if (read->pending) {
      CancelIoEx(read->folder.get(), &read->overlapped);
      DWORD ignored = 0;
      GetOverlappedResult(read->folder.get(), &read->overlapped, &ignored, TRUE);
      read->pending = false;
    }
    read->folder = OwnedHandle();
  }
}

bool FileWatch::arm(FolderRead& read) {
  read.overlapped = OVERLAPPED{};
  read.overlapped.hEvent = event_.get();
  if (!ReadDirectoryChangesW(read.folder.get(), read.buffer.data(),
                             static_cast<DWORD>(read.buffer.size() * sizeof(DWORD)), FALSE,
                             read.changes, nullptr, &read.overlapped, nullptr)) {
    return false;
  }
  read.pending = true;
  return true;
}

Result<std::optional<DWORD>> FileWatch::complete(FolderRead& read) {
  if (!read.pending) return std::optional<DWORD>();
  DWORD bytes = 0;
  if (GetOverlappedResult(read.folder.get(), &read.overlapped, &bytes, FALSE)) {
    read.pending = false;
    return std::optional<DWORD>(bytes);
  }
  const DWORD code = GetLastError();
  if (code == ERROR_IO_INCOMPLETE) return std::optional<DWORD>();
  read.pending = false;
  // The loss of count, as some file systems (network folders) say it.
  if (code == ERROR_NOTIFY_ENUM_DIR) return std::optional<DWORD>(0);
  return failure(code);
}

Result<bool> FileWatch::takeNews() {
  if (failed_) return false;
  // Reset before the reads are looked at: a read that completes from now on
  // either is seen below or signals the event again.
  ResetEvent(event_.get());
  if (parent_) {
    auto done = complete(*parent_);
    if (!done) return done.error();
    if (done.value()) {
      if (folderGone(*done.value())) return failure(ERROR_PATH_NOT_FOUND);
      if (!arm(*parent_)) return failure(GetLastError());
    }
  }
  bool news = false;
  auto done = complete(folder_);
  if (!done) return done.error();
  if (done.value()) {
    // No bytes: more changes came than the buffer holds, and the system
    // dropped them; the file may be among them.
    news = *done.value() == 0 || namesTheFile(*done.value());
    // A folder that was renamed away still gives news through the open
    // handle, but no longer of the file at the watched path.
    const DWORD attributes = GetFileAttributesW(folderPath_.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return failure(GetLastError());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return failure(ERROR_DIRECTORY);
    if (!arm(folder_)) return failure(GetLastError());
  }
  // Arming a read resets the event: one that completed meanwhile must not
  // wait unseen.
  for (const FolderRead* read : {&folder_, parent_.get()}) {
    if (read && read->pending && HasOverlappedIoCompleted(&read->overlapped)) {
      SetEvent(event_.get());
    }
  }
  return news;
}

bool FileWatch::folderGone(DWORD bytes) const {
  // No bytes: the system lost count. Otherwise a removal or a rename of the
  // folder's name; a rename that only changed its case, or one away and
  // back, leaves it where it was.
  const bool named =
      bytes == 0 || anyRecord(parent_->buffer, bytes, [&](DWORD action, const std::wstring& name) {
        return (action == FILE_ACTION_REMOVED || action == FILE_ACTION_RENAMED_OLD_NAME) &&
               sameName(name, folderName_);
      });
  if (!named) return false;
  const OwnedHandle atPath(
      CreateFileW(folderPath_.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!atPath.valid()) return true;
  const auto watched = identityOf(folder_.folder.get());
  return !watched || identityOf(atPath.get()) != watched;
}

bool FileWatch::namesTheFile(DWORD bytes) const {
  return anyRecord(folder_.buffer, bytes, [&](DWORD action, const std::wstring& name) {
    // A removal alone is not news: an editor's save that deletes and
    // creates the file comes as the creation that follows.
    return (action == FILE_ACTION_ADDED || action == FILE_ACTION_MODIFIED ||
            action == FILE_ACTION_RENAMED_NEW_NAME) &&
           isTheFile(name);
  });
}

bool FileWatch::isTheFile(const std::wstring& recordName) const {
  if (sameName(recordName, name_)) return true;
  // A record may give the short form of a name ("STARTL~1.JSO"): the file's
  // long name decides, while it exists under that name.
  if (recordName.find(L'~') == std::wstring::npos) return false;
  const std::optional<std::wstring> longFile = longPath(inFolder(folderPath_, recordName));
  return longFile && sameName(lastElement(*longFile), name_);
}

Error FileWatch::failure(DWORD code) {
  failed_ = true;
  // A removed folder goes only once every handle to it is closed.
  letGo();
  return Error{systemMessage(code)};
}

}  // namespace startlets::win32
