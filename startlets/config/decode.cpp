#include "startlets/config/decode.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "startlets/config/string_literal.hpp"
#include "startlets/config/validate.hpp"

namespace startlets {
namespace {

enum class JsonKind { kObject, kArray, kString, kNumber, kBool, kNull };

std::string_view kindName(JsonKind kind) {
  switch (kind) {
    case JsonKind::kObject:
      return "object";
    case JsonKind::kArray:
      return "array";
    case JsonKind::kString:
      return "string";
    case JsonKind::kNumber:
      return "number";
    case JsonKind::kBool:
      return "bool";
    case JsonKind::kNull:
      return "null";
  }
  return "value";
}

bool isJsonWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The Entry fields; kEntryKeys and kEntryPaths list their keys and their
// type-error paths in this order.
enum class EntryField {
  kName,
  kPath,
  kDisabled,
  kProcname,
  kProcs,
  kProcsAction,
  kFlags,
  kWorkdir,
  kAction,
  kActionParams,
  kActionDelay,
};
constexpr std::array<std::string_view, 11> kEntryKeys = {
    "name",  "path",    "disabled", "procname",     "procs",       "procsaction",
    "flags", "workdir", "action",   "actionparams", "actiondelay",
};
constexpr std::array<std::string_view, 11> kEntryPaths = {
    "entries.name",   "entries.path",         "entries.disabled",    "entries.procname",
    "entries.procs",  "entries.procsaction",  "entries.flags",       "entries.workdir",
    "entries.action", "entries.actionparams", "entries.actiondelay",
};
constexpr std::string_view kEntriesKey = "entries";

// The character `c` as it compares with the lower-case ASCII field keys:
// ASCII letters fold to lower case, and so do the only two other characters
// whose simple case folding lands on an ASCII letter (KELVIN SIGN to k, LATIN
// SMALL LETTER LONG S to s). Anything else stays itself and so matches no key.
char32_t foldForKeyMatch(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c - 'A' + 'a';
  if (c == 0x212A) return 'k';
  if (c == 0x017F) return 's';
  return c;
}

// Whether the decoded member key `key` names the field with key `fieldKey`,
// ignoring case.
bool keyMatches(std::string_view key, std::string_view fieldKey) {
  std::size_t matched = 0;
  for (std::size_t pos = 0; pos < key.size();) {
    const Utf8Char character = readUtf8Char(key, pos);
    if (character.length == 0) return false;
    pos += character.length;
    if (matched == fieldKey.size() ||
        foldForKeyMatch(character.codePoint) != static_cast<unsigned char>(fieldKey[matched])) {
      return false;
    }
    ++matched;
  }
  return matched == fieldKey.size();
}

// Index in `keys` of the field that a member key selects, or -1. `rawKey` is
// the key's literal body as written, escapes included. The field keys are
// lower-case ASCII and stay distinct after folding, so the exact match, when
// there is one, is also the only case-insensitive match.
template <std::size_t N>
int findField(std::string_view rawKey, const std::array<std::string_view, N>& keys) {
  std::string decoded;
  if (rawKey.find('\\') != std::string_view::npos) {
    appendStringLiteralText(decoded, rawKey);
    rawKey = decoded;
  }
  // Raw bytes that are not well-formed UTF-8 would decode to U+FFFD, which
  // matches no key either, so they need no decoding here.
  for (std::size_t i = 0; i < N; ++i) {
    if (keyMatches(rawKey, keys[i])) return static_cast<int>(i);
  }
  return -1;
}

// A whole integer literal in the signed 64-bit range ("-0" included), or
// nullopt for fractions, exponents and values out of range.
std::optional<std::int64_t> parseInt64(std::string_view literal) {
  const bool negative = !literal.empty() && literal.front() == '-';
  if (negative) literal.remove_prefix(1);
  if (literal.empty()) return std::nullopt;
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t magnitude = 0;
  for (const char c : literal) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  if (!negative) return static_cast<std::int64_t>(magnitude);
  // Negate in unsigned arithmetic so that -2^63 does not overflow.
  return static_cast<std::int64_t>(~magnitude + 1);
}

// The second pass: walks text that validateJson accepted and stores what the
// record's shape asks for. Recursion follows only that shape (configuration,
// entry list, entry, text list); every other value is skipped by a flat scan.
// It does not check the syntax again: it must only be given validated text.
class Decoder {
 public:
  explicit Decoder(std::string_view text) : text_(text) {}

  Result<Startlets> run() {
    Startlets config;
    skipWhitespace();
    decodeConfiguration(config);
    if (firstTypeError_) return Error{std::move(*firstTypeError_)};
    return config;
  }

 private:
  void decodeConfiguration(Startlets& config) {
    const JsonKind kind = peekKind();
    if (kind == JsonKind::kNull) return skipValue();
    if (kind != JsonKind::kObject) {
      recordTypeError("cannot decode " + std::string(kindName(kind)) +
                      " into the configuration of type object");
      return skipValue();
    }
    forEachMember([&](std::string_view rawKey) {
      if (findField(rawKey, std::array{kEntriesKey}) == 0) {
        decodeEntryList(config.Entries);
      } else {
        skipValue();
      }
    });
  }

  void decodeEntryList(std::optional<std::vector<Entry>>& entries) {
    decodeList(entries, kEntriesKey, "list of entries", [&](Entry& entry) { decodeEntry(entry); });
  }

  void decodeEntry(Entry& entry) {
    const JsonKind kind = peekKind();
    if (kind == JsonKind::kNull) return skipValue();
    if (kind != JsonKind::kObject) {
      typeError(kindName(kind), kEntriesKey, "entry");
      return skipValue();
    }
    forEachMember([&](std::string_view rawKey) {
      const int index = findField(rawKey, kEntryKeys);
      if (index < 0) return skipValue();
      const std::string_view path = kEntryPaths[static_cast<std::size_t>(index)];
      switch (static_cast<EntryField>(index)) {
        case EntryField::kName:
          return decodeText(entry.Name, path);
        case EntryField::kPath:
          return decodeText(entry.Path, path);
        case EntryField::kDisabled:
          return decodeBool(entry.Disabled, path);
        case EntryField::kProcname:
          return decodeText(entry.Procname, path);
        case EntryField::kProcs:
          return decodeTextList(entry.Procs, path);
        case EntryField::kProcsAction:
          return decodeText(entry.ProcsAction, path);
        case EntryField::kFlags:
          return decodeTextList(entry.Flags, path);
        case EntryField::kWorkdir:
          return decodeText(entry.Workdir, path);
        case EntryField::kAction:
          return decodeText(entry.Action, path);
        case EntryField::kActionParams:
          return decodeTextList(entry.ActionParams, path);
        case EntryField::kActionDelay:
          return decodeInt64(entry.ActionDelay, path);
      }
    });
  }

  void decodeTextList(OptionalList& list, std::string_view path) {
    decodeList(list, path, "list of strings", [&](std::string& item) { decodeText(item, path); });
  }

  // Decodes a JSON list over `list`: null makes it absent; an array is
  // decoded element by element over the items already there, new items start
  // empty, and the list is then cut to the array's length.
  template <class Item, class DecodeItem>
  void decodeList(std::optional<std::vector<Item>>& list, std::string_view path,
                  std::string_view type, DecodeItem decodeItem) {
    const JsonKind kind = peekKind();
    if (kind == JsonKind::kNull) {
      list.reset();
      return skipValue();
    }
    if (kind != JsonKind::kArray) {
      typeError(kindName(kind), path, type);
      return skipValue();
    }
    if (!list) list.emplace();
    std::size_t count = 0;
    forEachElement([&] {
      if (count == list->size()) list->emplace_back();
      decodeItem((*list)[count]);
      ++count;
    });
    list->resize(count);
  }

  void decodeText(std::string& field, std::string_view path) {
    const JsonKind kind = peekKind();
    if (kind == JsonKind::kString) {
      field.clear();
      appendStringLiteralText(field, readStringBody());
      return;
    }
    if (kind != JsonKind::kNull) typeError(kindName(kind), path, "string");
    skipValue();
  }

  void decodeBool(bool& field, std::string_view path) {
    const JsonKind kind = peekKind();
    if (kind == JsonKind::kBool) {
      field = peek() == 't';
    } else if (kind != JsonKind::kNull) {
      typeError(kindName(kind), path, "bool");
    }
    skipValue();
  }

  void decodeInt64(std::int64_t& field, std::string_view path) {
    const JsonKind kind = peekKind();
    if (kind != JsonKind::kNumber) {
      if (kind != JsonKind::kNull) typeError(kindName(kind), path, "int64");
      return skipValue();
    }
    const std::string_view literal = readScalarToken();
    if (const std::optional<std::int64_t> value = parseInt64(literal)) {
      field = *value;
    } else {
      typeError("number " + std::string(literal), path, "int64");
    }
  }

  // ---- Reading validated text ----------------------------------------------

  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

  JsonKind peekKind() const {
    switch (peek()) {
      case '{':
        return JsonKind::kObject;
      case '[':
        return JsonKind::kArray;
      case '"':
        return JsonKind::kString;
      case 't':
      case 'f':
        return JsonKind::kBool;
      case 'n':
        return JsonKind::kNull;
      default:
        return JsonKind::kNumber;
    }
  }

  void skipWhitespace() {
    while (pos_ < text_.size() && isJsonWhitespace(text_[pos_])) ++pos_;
  }

  // Calls onMember(rawKey) for each member of the object at pos_, with pos_
  // at the member's value; onMember must consume the value.
  template <class OnMember>
  void forEachMember(OnMember onMember) {
    ++pos_;  // {
    skipWhitespace();
    if (peek() == '}') {
      ++pos_;
      return;
    }
    for (;;) {
      const std::string_view rawKey = readStringBody();
      skipWhitespace();
      ++pos_;  // :
      skipWhitespace();
      onMember(rawKey);
      skipWhitespace();
      const char separator = peek();
      ++pos_;
      if (separator != ',') return;
      skipWhitespace();
    }
  }

  // Calls onElement() for each element of the array at pos_, with pos_ at the
  // element; onElement must consume it.
  template <class OnElement>
  void forEachElement(OnElement onElement) {
    ++pos_;  // [
    skipWhitespace();
    if (peek() == ']') {
      ++pos_;
      return;
    }
    for (;;) {
      onElement();
      skipWhitespace();
      const char separator = peek();
      ++pos_;
      if (separator != ',') return;
      skipWhitespace();
    }
  }

  // The body of the string literal at pos_ (between the quotes, escapes as
  // written); pos_ moves past the closing quote.
  std::string_view readStringBody() {
    const std::size_t start = ++pos_;
    skipStringRest();
    return text_.substr(start, pos_ - 1 - start);
  }

  // With pos_ just inside a string literal, moves past its closing quote.
  void skipStringRest() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return;
      }
      pos_ += c == '\\' ? 2 : 1;
    }
  }

  // The number or literal word at pos_; pos_ moves past it.
  std::string_view readScalarToken() {
    const std::size_t start = pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == ',' || c == ']' || c == '}' || isJsonWhitespace(c)) break;
      ++pos_;
    }
    return text_.substr(start, pos_ - start);
  }

  // Moves past the value at pos_. Containers are skipped by counting
  // brackets outside strings, whatever their depth.
  void skipValue() {
    const char first = peek();
    if (first == '"') {
      ++pos_;
      return skipStringRest();
    }
    if (first != '{' && first != '[') {
      readScalarToken();
      return;
    }
    std::size_t depth = 0;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') {
        skipStringRest();
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return;
      }
    }
  }

  // ---- Type errors -----------------------------------------------------------

  void typeError(std::string_view kind, std::string_view path, std::string_view type) {
    if (firstTypeError_) return;
    recordTypeError("cannot decode " + std::string(kind) + " into field " + std::string(path) +
                    " of type " + std::string(type));
  }

  // Keeps only the first type error met in document order.
  void recordTypeError(std::string message) {
    if (!firstTypeError_) firstTypeError_ = std::move(message);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::optional<std::string> firstTypeError_;
};

}  // namespace

Result<Startlets> decodeStartlets(std::string_view text) {
  if (Status valid = validateJson(text); !valid) return valid.error();
  return Decoder(text).run();
}

}  // namespace startlets
