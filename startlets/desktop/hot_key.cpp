/*
 * Splits a hot-key text at each '+', gathers the parts before the last into a modifier mask and
 * looks the last one up as the key. The normalised text is then rebuilt from the mask and the key,
 * not copied from the input, so two spellings of one combination give equal results. The first
 * check that fails ends the parse with an error that quotes the whole input.
 */
#include "startlets/desktop/hot_key.hpp"

#include <array>
#include <optional>
#include <vector>

#include "startlets/text/format.hpp"

namespace startlets {
namespace {

struct Modifier {
  std::string_view name;
  std::uint32_t flag;
};

// In the order the normalised text writes them.
constexpr std::array<Modifier, 4> kModifiers{{
    {"Ctrl", kHotKeyCtrl},
    {"Alt", kHotKeyAlt},
    {"Shift", kHotKeyShift},
    {"Win", kHotKeyWin},
}};

constexpr std::uint32_t kVirtualKeyF1 = 0x70;
constexpr int kLastFunctionKey = 24;

// Changes ASCII letters only, so matching depends on no locale and other bytes pass through as
// they are.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view part) {
  while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
  while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
  return part;
}

const Modifier* findModifier(std::string_view part) {
  for (const Modifier& modifier : kModifiers) {
    if (sameLetters(part, modifier.name)) return &modifier;
  }
  return nullptr;
}

struct Key {
  std::uint32_t virtualKey;
  std::string name;
};

// A letter, a digit or F1..F24, as its virtual-key code and its name.
std::optional<Key> findKey(std::string_view part) {
  if (part.size() == 1) {
    const char c = upper(part[0]);
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      return Key{static_cast<std::uint32_t>(c), std::string(1, c)};
    }
    return std::nullopt;
  }
  // The part must not be empty, or part[0] would read past its end; parseHotKey turns empty parts
  // away before it calls. Requiring 1 to 9 as the first digit excludes F0 and F01.
  if (part.size() > 3 || upper(part[0]) != 'F' || part[1] < '1' || part[1] > '9') {
    return std::nullopt;
  }
  int number = part[1] - '0';
  if (part.size() == 3) {
    if (part[2] < '0' || part[2] > '9') return std::nullopt;
    number = number * 10 + (part[2] - '0');
  }
  if (number > kLastFunctionKey) return std::nullopt;
  // F12 gives 0x70 + 11 = 0x7B.
  return Key{kVirtualKeyF1 + static_cast<std::uint32_t>(number - 1), concat("F", number)};
}

}  // namespace

Result<HotKey> parseHotKey(std::string_view text) {
  const auto fault = [&](std::string_view what) {
    return Error{concat("'", text, "' ", what,
                        " (one or more of Ctrl, Alt, Shift and Win, then a key A-Z, 0-9 or "
                        "F1-F24, joined by '+', as in \"Ctrl+Alt+L\")")};
  };
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t plus = text.find('+', start);
    // For the last part `plus` is npos, and the huge length makes substr take all that is left. A
    // trailing '+' therefore adds an empty part, and `parts` holds at least one entry even for
    // empty text.
    parts.push_back(trimmed(text.substr(start, plus - start)));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  HotKey hotKey;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i].empty()) return fault("has an empty part");
    const Modifier* modifier = findModifier(parts[i]);
    if (!modifier) {
      // A valid key in a modifier's place gets its own message: "L+Ctrl" is told that the key
      // comes before the end.
      return fault(findKey(parts[i]) ? concat("has the key '", parts[i], "' before the end")
                                     : concat("has '", parts[i], "', which is no modifier"));
    }
    if ((hotKey.modifiers & modifier->flag) != 0) {
      return fault(concat("gives ", modifier->name, " twice"));
    }
    hotKey.modifiers |= modifier->flag;
  }
  const std::string_view last = parts.back();
  if (last.empty()) return fault(parts.size() == 1 ? "is empty" : "has an empty part");
  const std::optional<Key> key = findKey(last);
  if (!key) {
    return fault(findModifier(last) ? "ends with a modifier, not a key"
                                    : concat("has '", last, "', which is no key"));
  }
  if (hotKey.modifiers == 0) return fault("has no modifier");
  hotKey.virtualKey = key->virtualKey;
  // Going through the table instead of the parts fixes the order: "win+ctrl+l" becomes
  // "Ctrl+Win+L".
  for (const Modifier& modifier : kModifiers) {
    if ((hotKey.modifiers & modifier.flag) != 0) hotKey.text += concat(modifier.name, "+");
  }
  hotKey.text += key->name;
  return hotKey;
}

}  // namespace startlets
