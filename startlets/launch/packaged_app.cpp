/*
 * Checks the form of a packaged app's ID and the keys beside it, builds the app's argument text
 * and matches running processes by ID. The checks look at text alone and stop at the first
 * problem, so passing them does not show that the app is installed. appArguments expands no
 * variables itself and relies on its caller to pass an entry already expanded.
 */
#include "startlets/launch/packaged_app.hpp"

#include <algorithm>
#include <vector>

#include "startlets/launch/command_line.hpp"
#include "startlets/text/format.hpp"

namespace startlets {
namespace {

// The cast matters where char is signed: bytes from 0x80 up would be negative there and count as
// control characters.
bool blankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20 || c == '\x7f'; }

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

Status checkAppId(std::string_view id) {
  const std::size_t bang = id.find('!');
  // "A!" fails because 1 + 1 is not below its size of 2, and "A!B!C" fails on the second search.
  const bool wellFormed = bang != std::string_view::npos && bang > 0 && bang + 1 < id.size() &&
                          id.find('!', bang + 1) == std::string_view::npos &&
                          std::none_of(id.begin(), id.end(), blankOrControl);
  if (wellFormed) return Ok();
  return Error{concat("app: '", visibleControls(std::string(id)),
                      "' is not an app ID (the package family name, '!' and the app's ID in its "
                      "manifest, as in \"Contoso.Notes_8wekyb3d8bbwe!App\")")};
}

Status checkAppKeys(const Entry& entry) {
  const auto conflict = [](std::string_view key, std::string_view why) {
    return Error{concat("app and ", key, ": ", why)};
  };
  if (!entry.Path.empty()) {
    return conflict("path", "an entry starts either a packaged app or what its path names");
  }
  if (!entry.Workdir.empty()) {
    return conflict("workdir", "a packaged app always starts in its own folder");
  }
  if (!entry.StartState.empty()) {
    return conflict("startstate", "the system starts a packaged app the way the app chooses");
  }
  return Ok();
}

std::string appArguments(const Entry& expanded) {
  std::string text = expanded.Commandline;
  for (const std::string& flag : expanded.Flags.value_or(std::vector<std::string>{})) {
    if (!text.empty()) text += ' ';
    text += quoteArgument(flag);
  }
  return text;
}

bool sameAppId(std::string_view a, std::string_view b) {
  // The sizes come first because this form of std::equal takes its length from a alone and would
  // read past a shorter b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return asciiLower(x) == asciiLower(y);
         });
}

bool runsApp(Desktop& desktop, std::uint32_t pid, std::string_view appId) {
  const std::optional<std::string> id = desktop.processAppId(pid);
  return id && sameAppId(*id, appId);
}

}  // namespace startlets
