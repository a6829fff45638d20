/*
 * Builds the command line that starts the windowless program at logon, after refusing paths that
 * quoting cannot carry intact, and words the report line about it.
 */
#include "startlets/app/logon_command.hpp"

#include "startlets/launch/exe_search.hpp"
#include "startlets/text/format.hpp"

namespace startlets {
namespace {

// Why `path` cannot be written as one quoted word of the command, if so.
std::optional<std::string> unquotable(std::string_view path) {
  if (!isAbsoluteWindowsPath(path)) return "not an absolute path";
  // A backslash before the closing quote would escape it, so "C:\Tools\" would swallow the words
  // that follow. back() needs a non-empty path, so the absolute path test comes first.
  if (path.back() == '\\' || path.back() == '/') return "ends with a separator";
  for (const char c : path) {
    if (c == '"') return "holds a double quote";
    // Without the cast, bytes above 0x7F would be negative where char is signed and would be
    // refused.
    if (static_cast<unsigned char>(c) < 0x20) return "holds a control character";
  }
  return std::nullopt;
}

}  // namespace

Result<std::string> logonCommand(std::string_view windowlessProgram, std::string_view configFile) {
  for (const std::string_view path : {windowlessProgram, configFile}) {
    if (auto reason = unquotable(path)) {
      return Error{concat("cannot put '", path, "' in the logon command: ", *reason)};
    }
  }
  return concat("\"", windowlessProgram, "\" --config \"", configFile, "\"");
}

std::string registrationLine(const std::optional<std::string>& command) {
  return concat("Logon registration: ", command ? *command : std::string("none"));
}

}  // namespace startlets
