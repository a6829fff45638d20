#include "startlets/launch/command_split.hpp"

#include "startlets/launch/command_line.hpp"
#include "startlets/launch/exe_search.hpp"
#include "startlets/launch/expand_variables.hpp"

namespace startlets {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The file the system tries for a program text: ".exe" appended when its
// last element has no extension.
std::string programFile(std::string_view program) {
  std::string file(program);
  if (fileNameOf(program).find('.') == std::string_view::npos) file += ".exe";
  return file;
}

}  // namespace

std::string_view fileNameOf(std::string_view path) {
  const auto separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

SplitCommand splitRunCommand(System& system, std::string_view commandLine, bool expandable) {
  const std::string_view text = trimmed(commandLine);
  const auto exists = [&](const std::string& file) {
    return system.fileKind(expandable ? expandVariables(file, system) : file) == FileKind::file;
  };

  SplitCommand split;
  std::string_view rest;
  if (!text.empty() && text.front() == '"') {
    const auto close = text.find('"', 1);
    split.program =
        std::string(text.substr(1, close == std::string_view::npos ? close : close - 1));
    rest = close == std::string_view::npos ? std::string_view() : text.substr(close + 1);
  } else {
    // Every text up to a space or tab, then the whole text; a candidate that
    // ends in a blank names no file.
    for (std::size_t end = 0; end <= text.size() && split.program.empty(); ++end) {
      if (end < text.size() && !isBlank(text[end])) continue;
      if (end == 0 || isBlank(text[end - 1])) continue;
      const std::string candidate = programFile(text.substr(0, end));
      if (exists(candidate)) {
        split.program = candidate;
        rest = text.substr(end);
      }
    }
    if (split.program.empty()) {
      std::size_t end = 0;
      while (end < text.size() && !isBlank(text[end])) ++end;
      split.program = std::string(text.substr(0, end));
      rest = text.substr(end);
    }
  }
  if (!split.program.empty()) {
    if (const std::string file = programFile(split.program); exists(file)) split.program = file;
    // A bare name made of a variable stays one, so the file stays portable.
    const bool variable = expandable && split.program.find('%') != std::string::npos;
    if (isBareFileName(split.program) && !variable) {
      Result<std::string> found = resolveProgram(system, split.program, "");
      if (found && isAbsoluteWindowsPath(found.value())) split.program = found.value();
    }
  }
  split.rest = std::string(rest);
  split.arguments = splitArguments(rest);
  return split;
}

}  // namespace startlets
