/*
 * Finds the file that a program name or path stands for, by Windows path rules. resolveProgram
 * sends a bare name to lookPath, which searches the current folder and "path"; other paths are
 * completed by againstWorkdir and tested by findExecutable. The extensions from extensionList are
 * handed down to both searches, and joined paths go through cleanWindowsPath before they are
 * tested.
 */
#include "startlets/launch/exe_search.hpp"

#include "startlets/launch/path_clean.hpp"
#include "startlets/text/format.hpp"

namespace startlets {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

// Length of the volume at the start of `path`: "C:" or "\\host\share".
std::size_t volumeLength(std::string_view path) {
  if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == ':') return 2;
  // Five characters is the shortest host and share, \\h\s.
  if (path.size() >= 5 && isSeparator(path[0]) && isSeparator(path[1]) && !isSeparator(path[2])) {
    std::size_t hostEnd = 2;
    while (hostEnd < path.size() && !isSeparator(path[hostEnd])) ++hostEnd;
    // A host without a share, such as \\host or \\host\, is not a volume.
    if (hostEnd + 1 >= path.size() || isSeparator(path[hostEnd + 1])) return 0;
    std::size_t shareEnd = hostEnd + 1;
    while (shareEnd < path.size() && !isSeparator(path[shareEnd])) ++shareEnd;
    return shareEnd;
  }
  return 0;
}

// The extension of the path's last element, with its dot; empty when none.
std::string_view extensionOf(std::string_view path) {
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return {};
  // A dot in a folder name is no extension: C:\v1.2\tool has none.
  const auto lastSeparator = path.find_last_of(":\\/");
  if (lastSeparator != std::string_view::npos && lastSeparator > dot) return {};
  return path.substr(dot);
}

// The entries of a "path" value: ";" separates unless inside double quotes;
// the quotes themselves are removed.
std::vector<std::string> splitPathList(std::string_view list) {
  std::vector<std::string> entries;
  if (list.empty()) return entries;
  std::string current;
  bool quoted = false;
  for (char c : list) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      entries.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it must be cleared before it is filled
      // again.
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  // The last entry has no ";" to push it. A list ending in ";" gives an empty entry here, which
  // lookPath skips.
  entries.push_back(std::move(current));
  return entries;
}

std::string cleanWindowsPath(std::string_view path) {
  const std::size_t volumeLen = volumeLength(path);
  std::string out(path.substr(0, volumeLen));
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  // The volume stays out of the element cleaning, so a drive or \\host\share is kept whole.
  const std::string_view rest = path.substr(volumeLen);
  const bool rooted = !rest.empty() && isSeparator(rest.front());
  const auto kept = cleanElements(rest, rooted, isSeparator);
  if (rooted) out.push_back('\\');
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out.push_back('\\');
    out.append(kept[i]);
  }
  if (out.size() == volumeLen && !rooted) out.push_back('.');
  return out;
}

Error findError(std::string_view file, std::string_view cause) {
  return Error{concat("find ", file, ": ", cause)};
}

// A relative program path made absolute against the working directory,
// because the system resolves the program file from the caller's directory,
// not from the directory the program is started in.
std::string againstWorkdir(const std::string& program, const std::string& workdir) {
  if (workdir.empty() || isAbsoluteWindowsPath(program)) return program;
  if (program.size() >= 2 && isDriveLetter(program[0]) && program[1] == ':') {
    // Drive-relative: against the working directory only on the same drive.
    if (workdir.size() >= 2 && workdir[1] == ':' &&
        lowerAscii(workdir[0]) == lowerAscii(program[0])) {
      // With the working directory D:\work, D:tools\a.exe becomes D:\work\tools\a.exe.
      return joinWindowsPath(workdir, program.substr(2));
    }
    return program;
  }
  if (!program.empty() && isSeparator(program[0])) {
    // A path that starts with a separator takes just the volume of the working directory:
    // \bin\a.exe with D:\work goes to drive D:, not into \work.
    return joinWindowsPath(workdir.substr(0, volumeLength(workdir)), program);
  }
  return joinWindowsPath(workdir, program);
}

}  // namespace

std::vector<std::string> extensionList(const std::optional<std::string>& pathext) {
  if (!pathext || pathext->empty()) return {".com", ".exe", ".bat", ".cmd"};
  std::vector<std::string> extensions;
  std::string lowered = lowerAscii(*pathext);
  std::size_t pos = 0;
  while (pos <= lowered.size()) {
    std::size_t end = lowered.find(';', pos);
    if (end == std::string::npos) end = lowered.size();
    std::string item = lowered.substr(pos, end - pos);
    // After the last item this passes size(), which ends the loop.
    pos = end + 1;
    if (item.empty()) continue;
    // A PATHEXT of EXE;.BAT gives .exe and .bat.
    if (item.front() != '.') item.insert(item.begin(), '.');
    extensions.push_back(std::move(item));
  }
  return extensions;
}

bool isBareFileName(std::string_view path) {
  return path.find_first_of(":\\/") == std::string_view::npos;
}

// False for C:a.exe and \a.exe, which still depend on a current directory or drive; againstWorkdir
// relies on this to complete them.
bool isAbsoluteWindowsPath(std::string_view path) {
  if (path.size() >= 3 && isDriveLetter(path[0]) && path[1] == ':' && isSeparator(path[2])) {
    return true;
  }
  return path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
}

std::string joinWindowsPath(std::string_view dir, std::string_view name) {
  // Joining with an empty `dir` would put a backslash in front of `name` and make it rooted.
  if (dir.empty()) return cleanWindowsPath(name);
  if (name.empty()) return cleanWindowsPath(dir);
  std::string joined(dir);
  joined.push_back('\\');
  joined.append(name);
  return cleanWindowsPath(joined);
}

std::optional<std::string> findExecutable(System& system, const std::string& file,
                                          const std::vector<std::string>& extensions) {
  // A name with an extension is tried as written first, but the list still applies after that, so
  // tool.v2 can find tool.v2.exe.
  if (!extensionOf(file).empty() && system.fileKind(file) == FileKind::file) return file;
  for (const std::string& extension : extensions) {
    std::string candidate = file + extension;
    if (system.fileKind(candidate) == FileKind::file) return candidate;
  }
  return std::nullopt;
}

Result<std::string> lookPath(System& system, const std::string& file,
                             const std::vector<std::string>& extensions) {
  static constexpr std::string_view kRelativeRefused =
      "cannot run executable found relative to current directory";
  // The first match that is not an absolute path: it may only be used when an
  // absolute match turns out to be the same file.
  std::optional<std::string> relativeMatch;

  if (!system.getenv("NoDefaultCurrentDirectoryInExePath")) {
    if (auto found = findExecutable(system, joinWindowsPath(".", file), extensions)) {
      // Remembered, not returned: a match in the current folder can only block or agree with what
      // "path" gives.
      relativeMatch = *found;
    }
  }
  const std::string pathList = system.getenv("path").value_or("");
  for (const std::string& dir : splitPathList(pathList)) {
    if (dir.empty()) continue;
    auto found = findExecutable(system, joinWindowsPath(dir, file), extensions);
    if (!found) continue;
    // With a.exe in the current folder and another a.exe in C:\bin on "path", the search is
    // refused instead of choosing one. If both are the same file, the absolute path is returned.
    if (relativeMatch && !system.sameFile(*relativeMatch, *found)) {
      return findError(file, kRelativeRefused);
    }
    if (!isAbsoluteWindowsPath(*found)) {
      // A relative folder in "path" gives a relative match, treated like one in the current
      // folder; the search goes on for an absolute path to the same file.
      if (!relativeMatch) relativeMatch = *found;
      continue;
    }
    return *found;
  }
  if (relativeMatch) return findError(file, kRelativeRefused);
  return findError(file, "executable file not found in %PATH%");
}

Result<std::string> resolveProgram(System& system, const std::string& path,
                                   const std::string& workdir) {
  if (path.empty()) return Error{"start: no command"};
  const auto extensions = extensionList(system.getenv("PATHEXT"));
  // The working directory plays no part for a bare name; .\tool.exe is not bare and is looked for
  // there.
  if (isBareFileName(path)) return lookPath(system, path, extensions);
  if (isAbsoluteWindowsPath(path)) {
    const std::string extension = lowerAscii(extensionOf(path));
    for (const std::string& known : extensions) {
      // Returned without a look at the disk, so a missing C:\a.exe is not reported here.
      if (!extension.empty() && extension == known) return path;
    }
  }
  const std::string base = againstWorkdir(path, workdir);
  // Absolute paths without a listed extension get here too: C:\bin\tool can become
  // C:\bin\tool.exe.
  if (auto found = findExecutable(system, base, extensions)) return *found;
  return findError(path,
                   extensionOf(path).empty() ? "executable file not found" : "file does not exist");
}

}  // namespace startlets
