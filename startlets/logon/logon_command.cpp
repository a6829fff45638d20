/*
 * Writes the command line that the logon runs and describes what the registry holds for it.
 * logonCommand builds the command only from paths that can stand between plain double quotes.
 * registryValueText goes the other way, from a value's type and raw bytes to text: a string type
 * gives the command itself, any other type a description made by contentText. registrationLine
 * joins a command and its on or off state into one line for the user.
 */
#include "startlets/logon/logon_command.hpp"

#include <algorithm>
#include <iterator>

#include "startlets/launch/exe_search.hpp"
#include "startlets/text/format.hpp"
#include "startlets/text/utf8.hpp"

namespace startlets {
namespace {

// Why `path` cannot be written as one quoted word of the command, if so.
std::optional<std::string> unquotable(std::string_view path) {
  // This test has to come first and turn away an empty path, since back() below needs at least one
  // character.
  if (!isAbsoluteWindowsPath(path)) return "not an absolute path";
  // A backslash right before the closing quote would be read as escaping it, and the quoted word
  // would run on into the rest of the command.
  if (path.back() == '\\' || path.back() == '/') return "ends with a separator";
  for (const char c : path) {
    if (c == '"') return "holds a double quote";
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and would
    // count as control characters.
    if (static_cast<unsigned char>(c) < 0x20) return "holds a control character";
  }
  return std::nullopt;
}

// The registry's name of each type that has one.
constexpr const char* kTypeNames[] = {
    "REG_NONE",
    "REG_SZ",
    "REG_EXPAND_SZ",
    "REG_BINARY",
    "REG_DWORD",
    "REG_DWORD_BIG_ENDIAN",
    "REG_LINK",
    "REG_MULTI_SZ",
    "REG_RESOURCE_LIST",
    "REG_FULL_RESOURCE_DESCRIPTOR",
    "REG_RESOURCE_REQUIREMENTS_LIST",
    "REG_QWORD",
};
constexpr std::size_t kBytesShown = 16;

// The UTF-16 (little-endian) units of `data`; an odd last byte is dropped.
std::u16string utf16Units(std::string_view data) {
  std::u16string units;
  // Comparing i + 1 avoids a subtraction that would wrap on empty data. The bytes 41 00 give the
  // unit 0x0041.
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                          static_cast<unsigned char>(data[i + 1]) << 8));
  }
  return units;
}

std::uint64_t littleEndian(std::string_view data) {
  std::uint64_t value = 0;
  // Takes the last byte first: 01 02 00 00 gives 0x0201, which is 513.
  for (std::size_t i = data.size(); i-- > 0;)
    value = value << 8 | static_cast<unsigned char>(data[i]);
  return value;
}

// The content of a value that is not a command.
std::string contentText(std::uint32_t type, std::string_view data) {
  // A number type whose data has another length is not read as a number; it falls through to the
  // byte listing.
  if ((type == kRegistryNumber && data.size() == 4) ||
      (type == kRegistryNumber64 && data.size() == 8)) {
    std::string text = "0x";
    const std::uint64_t value = littleEndian(data);
    appendHex(text, value, static_cast<int>(data.size() * 2));
    return concat(text, " (", value, ")");
  }
  if (type == kRegistryTexts) {
    // Texts each ended by a zero, and one more zero at the end.
    std::u16string units = utf16Units(data);
    while (!units.empty() && units.back() == u'\0') units.pop_back();
    std::string text;
    std::size_t start = 0;
    for (;;) {
      // With no further zero, find gives npos and min turns it into the size, which ends the loop.
      // "a", zero, "b" gives 'a', 'b'; a list with no texts gives one empty pair of quotes.
      const std::size_t end = std::min(units.find(u'\0', start), units.size());
      text +=
          concat(text.empty() ? "'" : ", '", utf16ToUtf8(units.substr(start, end - start)), "'");
      if (end == units.size()) return text;
      start = end + 1;
    }
  }
  if (data.empty()) return "(empty)";
  std::string text;
  for (std::size_t i = 0; i < data.size() && i < kBytesShown; ++i) {
    if (i > 0) text += ' ';
    appendHex(text, static_cast<unsigned char>(data[i]), 2);
  }
  // Twenty bytes show as the first 16 and then " ... (20 bytes)".
  if (data.size() > kBytesShown) text += concat(" ... (", data.size(), " bytes)");
  return text;
}

}  // namespace

Result<std::string> logonCommand(std::string_view windowlessProgram, std::string_view configFile,
                                 bool stay) {
  // The program is checked before the configuration file, and the first path that fails is the one
  // named in the error.
  for (const std::string_view path : {windowlessProgram, configFile}) {
    if (auto reason = unquotable(path)) {
      return Error{concat("cannot put '", path, "' in the logon command: ", *reason)};
    }
  }
  return concat("\"", windowlessProgram, "\" --config \"", configFile, "\"", stay ? " --stay" : "");
}

std::string registryValueText(std::uint32_t type, std::string_view data) {
  if (type == kRegistryText || type == kRegistryExpandableText) {
    std::u16string units = utf16Units(data);
    while (!units.empty() && units.back() == u'\0') units.pop_back();
    return utf16ToUtf8(units);
  }
  // The type number is the index into kTypeNames, so the order there matters: 11 gives REG_QWORD,
  // while 12 is past the end and shows as "type 12".
  const std::string name =
      type < std::size(kTypeNames) ? std::string(kTypeNames[type]) : concat("type ", type);
  return concat("a ", name, " value ", contentText(type, data), ", not a command");
}

std::string registrationLine(const std::optional<std::string>& command,
                             const Result<bool>& switchedOff) {
  // Without a command the state is not looked at, so an error in it goes unmentioned.
  if (!command) return "Logon registration: none";
  std::string line = concat("Logon registration: ", *command);
  if (!switchedOff) {
    line +=
        concat(" (its state in the Startup tab cannot be read: ", switchedOff.error().message, ")");
  } else if (switchedOff.value()) {
    line += concat(" (", kSwitchedOffNote,
                   ": the logon does not run it; --register switches it on again)");
  }
  return line;
}

}  // namespace startlets
