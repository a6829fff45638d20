/*
 * Delivers log bytes to a console, pipe or file, and reads the local time of day. A single system
 * call may take fewer bytes than offered, so the writers loop until nothing is left; after a false
 * result, part of the text may already be out. Each sink holds its own lock for the whole write,
 * which keeps the lines of different threads apart.
 */
#include "startlets/win32/output_win32.hpp"

#include <chrono>
#include <ctime>

#include "startlets/text/utf8.hpp"
#include "startlets/win32/win32_text.hpp"

namespace startlets::win32 {

bool writeAll(HANDLE handle, std::string_view bytes) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  while (!bytes.empty()) {
    DWORD written = 0;
    // Keeps the size within a DWORD: 2.5 GiB go out as 1, 1 and 0.5 GiB if each call takes its
    // full chunk.
    const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    // Success with nothing written also counts as failure, or the loop might never end.
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

StdHandleSink::StdHandleSink(DWORD which) : which_(which) {}

bool StdHandleSink::write(std::string_view bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  // Fetched anew for each write, so a standard handle replaced meanwhile is respected.
  HANDLE handle = GetStdHandle(which_);
  DWORD mode = 0;
  // GetConsoleMode fails for files and pipes, which sends them to the plain byte path below.
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
    const std::u16string wide = utf8ToUtf16(bytes);
    const auto* data = reinterpret_cast<const wchar_t*>(wide.data());
    std::size_t left = wide.size();
    while (left > 0) {
      DWORD written = 0;
      // Counted in UTF-16 units, not bytes: 70,000 units go as 32,768, 32,768 and 4,464.
      const DWORD chunk = left > 0x8000 ? 0x8000 : static_cast<DWORD>(left);
      if (!WriteConsoleW(handle, data, chunk, &written, nullptr) || written == 0) return false;
      data += written;
      left -= written;
    }
    return true;
  }
  return writeAll(handle, bytes);
}

Result<std::unique_ptr<LogFileSink>> LogFileSink::create(const wchar_t* path,
                                                         std::string_view shown, bool keep) {
  SECURITY_ATTRIBUTES notInherited{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  // Deletion is not shared, so other programs cannot delete or rename the file while this handle
  // is open.
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &notInherited, keep ? OPEN_ALWAYS : CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return systemError("open", shown, GetLastError());
  return std::unique_ptr<LogFileSink>(new LogFileSink(file));
}

bool LogFileSink::write(std::string_view bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  // Each write goes to the end of what the file holds at that moment, not
  // to this handle's own position: when another program empties the file,
  // or a second run in the same folder starts it afresh, the next line lands
  // after what is there, without a hole and without covering another line.
  while (!bytes.empty()) {
    OVERLAPPED atEnd{};
    // All bits set in both halves tells WriteFile to append.
    atEnd.Offset = 0xFFFFFFFFu;
    atEnd.OffsetHigh = 0xFFFFFFFFu;
    DWORD written = 0;
    const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    if (!WriteFile(file_, bytes.data(), chunk, &written, &atEnd) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

TimeOfDay LocalClock::now() {
  using namespace std::chrono;
  const auto since = system_clock::now().time_since_epoch();
  // Cut to whole seconds first, so the remainder is the fraction: 12.345678 s gives 12 and 345678.
  const auto wholeSeconds = duration_cast<seconds>(since);
  const auto micros = duration_cast<microseconds>(since - wholeSeconds).count();
  const std::time_t time = static_cast<std::time_t>(wholeSeconds.count());
  std::tm local{};
  localtime_s(&local, &time);
  return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(micros)};
}

}  // namespace startlets::win32
