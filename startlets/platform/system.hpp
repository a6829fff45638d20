// The seam to the system's files, environment and shortcuts: what reading a
// configuration, searching for a program and resolving a shortcut need, and
// nothing of the interactive desktop (see desktop.hpp). The Windows build
// implements it with the real calls; native tests use an in-memory one.
// Everything here is a thin call: the decisions live in the callers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "startlets/platform/types.hpp"
#include "startlets/result.hpp"

namespace startlets {

// Files, environment and shortcuts, as far as the program needs them.
class System {
 public:
  virtual ~System() = default;
  // The variable's value, or nullopt when it is not set (names ignore case).
  virtual std::optional<std::string> getenv(const std::string& name) = 0;
  // The whole environment as "NAME=value" items, in the system's order.
  virtual std::vector<std::string> environment() = 0;
  // What `path` names, following symbolic links; relative paths are taken
  // from the current directory.
  virtual FileKind fileKind(const std::string& path) = 0;
  // Whether two existing paths name the same file.
  virtual bool sameFile(const std::string& a, const std::string& b) = 0;
  // `path` made absolute against the current directory, as the system takes
  // it ("." gives the current directory); the error reads
  // "find <path>: <system message>".
  virtual Result<std::string> fullPath(const std::string& path) = 0;
  // Succeeds when `path` names an existing file or directory (following
  // symbolic links); the error is the system's message alone.
  virtual Status checkExists(const std::string& path) = 0;
  // The whole content of the regular file at `path`. A directory, a device
  // or a pipe fails at the open step ("is a directory", "not a regular file
  // (a device)", "not a regular file (a pipe)") without being read.
  virtual Result<std::string, FileError> readFile(const std::string& path) = 0;
  // This computer's name as the system's network settings give it (the
  // host name, not cut to 15 characters); the error names the call.
  virtual Result<std::string> computerName() = 0;
  // The day of the week by the local clock: 0 Sunday, 1 Monday ... 6 Saturday.
  virtual int localWeekday() = 0;
  // Where the power comes from now.
  virtual PowerSource powerSource() = 0;
  // Opens the file at `path` with the program that the system associates
  // with its type, or with Notepad when none is; returns once the program
  // was started. The error is the system's message.
  virtual Status openDocument(const std::string& path) = 0;
  // The full path of the program that the system opens `key` with: a file
  // type (".txt") or a URL scheme ("https"), as the program file of its
  // open command. The error is the system's message.
  virtual Result<std::string> associatedProgram(const std::string& key) = 0;
  // Whether a TCP connection to `host` (a name, resolved by the system, or
  // an address) and `port` succeeds within `timeoutMs` milliseconds in all,
  // trying each address the name resolves to. The connection is closed at
  // once. The error is the system's message (or says that the time ran out).
  virtual Status tcpConnects(const std::string& host, std::uint16_t port,
                             std::int64_t timeoutMs) = 0;

  // ---- shortcuts ----
  // Reads the shortcut file at `path` (relative paths are taken from the
  // current directory) through the shell's link object; the error is the
  // system's message alone.
  virtual Result<ShortcutTarget> resolveShortcut(const std::string& path) = 0;
};

// The two file calls above with the program's error texts, which name what
// was being done to which path: "<operation> <path>: <message>".
inline Status checkPath(System& system, std::string_view operation, const std::string& path) {
  Status exists = system.checkExists(path);
  if (!exists) return Error{std::string(operation) + " " + path + ": " + exists.error().message};
  return exists;
}
inline Result<std::string> readWholeFile(System& system, const std::string& path) {
  Result<std::string, FileError> content = system.readFile(path);
  if (!content) {
    const char* step = content.error().step == FileStep::open ? "open " : "read ";
    return Error{step + path + ": " + content.error().message};
  }
  return std::move(content.value());
}

}  // namespace startlets
