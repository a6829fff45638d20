#include "startlets/config/decode.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "startlets/config/json_scanner.hpp"
#include "startlets/config/string_literal.hpp"
#include "startlets/config/validate.hpp"
#include "startlets/text/format.hpp"
#include "startlets/text/int_parse.hpp"
#include "startlets/text/line_column.hpp"

namespace startlets {
namespace {

using json::Token;
using json::TokenKind;

// The JSON kind of the value that starts with a token of `kind`, as type
// errors name it.
std::string_view kindName(TokenKind kind) {
  switch (kind) {
    case TokenKind::kBeginObject:
      return "object";
    case TokenKind::kBeginArray:
      return "array";
    case TokenKind::kString:
      return "string";
    case TokenKind::kNumber:
      return "number";
    case TokenKind::kTrue:
    case TokenKind::kFalse:
      return "bool";
    case TokenKind::kNull:
      return "null";
    default:
      return "value";
  }
}

constexpr std::string_view kEntriesKey = "entries";
constexpr std::string_view kSettleKey = "settle";
constexpr std::string_view kHotkeyKey = "hotkey";
constexpr std::string_view kNotifyKey = "notify";
// The path of a layout's keys in type errors ("entries.layouts.primary").
constexpr std::string_view kLayoutsPath = "entries.layouts";
// Keys that are read by nothing and are no mistake: notes, and the schema
// that editors read.
constexpr std::string_view kCommentKey = "comment";
constexpr std::string_view kSchemaKey = "$schema";

// The most characters a member key can have and still name a field.
constexpr std::size_t kLongestKey = [] {
  std::size_t longest =
      std::max({kEntriesKey.size(), kSettleKey.size(), kHotkeyKey.size(), kNotifyKey.size()});
  for (const EntryField& field : kEntryFields) longest = std::max(longest, field.key.size());
  for (const LayoutField& field : kLayoutFields) longest = std::max(longest, field.key.size());
  return longest;
}();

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

// A member key folded once for comparison with the field keys. The field
// keys are lower-case ASCII and stay distinct after folding, so the exact
// match, when there is one, is also the only case-insensitive match.
class FoldedKey {
 public:
  // `rawKey` is the key's literal body as written, escapes included.
  explicit FoldedKey(std::string_view rawKey) {
    // Escapes are rare in keys: they are resolved only when one is met.
    if (fold(rawKey, Escapes::kAsWritten)) return;
    std::string decoded;
    appendStringLiteralText(decoded, rawKey);
    size_ = 0;
    matchable_ = true;
    fold(decoded, Escapes::kResolved);
  }

  bool names(std::string_view fieldKey) const {
    return matchable_ && std::string_view(chars_, size_) == fieldKey;
  }

 private:
  enum class Escapes : bool { kAsWritten, kResolved };

  // Folds `key` into chars_, or clears matchable_ when it can match no field
  // key. False when a backslash is met in a key whose escapes are still as
  // written: the key must be decoded first.
  bool fold(std::string_view key, Escapes escapes) {
    for (std::size_t pos = 0; pos < key.size();) {
      if (key[pos] == '\\' && escapes == Escapes::kAsWritten) return false;
      // Bytes that are not well-formed UTF-8 would decode to U+FFFD, which
      // matches no key, so they need no decoding here.
      const Utf8Char character = readUtf8Char(key, pos);
      const char32_t folded = foldForKeyMatch(character.codePoint);
      if (character.length == 0 || folded >= 0x80 || size_ == kLongestKey) {
        matchable_ = false;
        return true;
      }
      chars_[size_++] = static_cast<char>(folded);
      pos += character.length;
    }
    return true;
  }

  char chars_[kLongestKey];
  std::size_t size_ = 0;
  bool matchable_ = true;
};

// The Entry field that a member key selects, or nullptr.
const EntryField* findEntryField(std::string_view rawKey) {
  const FoldedKey key(rawKey);
  for (const EntryField& field : kEntryFields) {
    if (key.names(field.key)) return &field;
  }
  return nullptr;
}

// The Layout field that a member key selects, or nullptr.
const LayoutField* findLayoutField(std::string_view rawKey) {
  const FoldedKey key(rawKey);
  for (const LayoutField& field : kLayoutFields) {
    if (key.names(field.key)) return &field;
  }
  return nullptr;
}

// A field's key path as type errors name it ("entries.actiondelay"); put
// together only when an error is recorded.
struct FieldPath {
  std::string_view parent;  // empty for a top-level key
  std::string_view key;

  std::string text() const { return parent.empty() ? std::string(key) : concat(parent, ".", key); }
};

// The second pass: walks text that findSyntaxError accepted, token by token,
// and stores what the record's shape asks for. Recursion follows only that
// shape (configuration, entry list, entry, text list, layout list, layout);
// every other container
// is skipped by counting brackets. It does not check the syntax again: it must
// only be given validated text.
class Decoder {
 public:
  Decoder(std::string_view text, std::vector<UnknownKey>* unknownKeys)
      : lexer_(text, json::TextState::kValidated), unknownKeys_(unknownKeys) {}

  // Decodes the whole text into `config`; returns the first type error, at
  // the byte offset where its value starts.
  std::optional<JsonError> run(Startlets& config) {
    lexer_.next();
    decodeConfiguration(lexer_.token(), config);
    return std::move(firstTypeError_);
  }

 private:
  // Each decode function gets the first token of its value and consumes the
  // rest of it. That token is the lexer's current token, which the next read
  // replaces: everything needed from it is read first.

  void decodeConfiguration(const Token& value, Startlets& config) {
    if (value.kind == TokenKind::kNull) return;
    if (value.kind != TokenKind::kBeginObject) {
      recordTypeError(value.start, concat("cannot decode ", kindName(value.kind),
                                          " into the configuration of type object"));
      return skipRest(value);
    }
    forEachMember([&](std::string_view rawKey, const Token& member) {
      const FoldedKey key(rawKey);
      if (key.names(kEntriesKey)) {
        decodeEntryList(member, config.Entries);
      } else if (key.names(kSettleKey)) {
        decodeField(member, config.Settle, FieldPath{{}, kSettleKey});
      } else if (key.names(kHotkeyKey)) {
        decodeField(member, config.Hotkey, FieldPath{{}, kHotkeyKey});
      } else if (key.names(kNotifyKey)) {
        decodeField(member, config.Notify, FieldPath{{}, kNotifyKey});
      } else {
        if (!key.names(kSchemaKey)) noteUnknownKey(rawKey, std::nullopt);
        skipRest(member);
      }
    });
  }

  void decodeEntryList(const Token& value, std::optional<std::vector<Entry>>& entries) {
    std::size_t index = 0;
    decodeList(value, entries, FieldPath{{}, kEntriesKey}, "list of entries",
               [&](const Token& item, Entry& entry) { decodeEntry(item, entry, index++); });
  }

  void decodeEntry(const Token& value, Entry& entry, std::size_t index) {
    if (value.kind == TokenKind::kNull) return;
    if (value.kind != TokenKind::kBeginObject) {
      typeError(value, FieldPath{{}, kEntriesKey}, "entry");
      return skipRest(value);
    }
    entry_ = index;
    forEachMember([&](std::string_view rawKey, const Token& member) {
      const EntryField* field = findEntryField(rawKey);
      if (field == nullptr) {
        noteUnknownKey(rawKey, index);
        return skipRest(member);
      }
      const FieldPath path{kEntriesKey, field->key};
      std::visit([&](auto pointer) { decodeField(member, entry.*pointer, path); }, field->member);
    });
  }

  void decodeLayout(const Token& value, Layout& layout, std::size_t index) {
    if (value.kind == TokenKind::kNull) return;
    if (value.kind != TokenKind::kBeginObject) {
      typeError(value, FieldPath{{}, kLayoutsPath}, "layout");
      return skipRest(value);
    }
    forEachMember([&](std::string_view rawKey, const Token& member) {
      const LayoutField* field = findLayoutField(rawKey);
      if (field == nullptr) {
        noteUnknownKey(rawKey, entry_, index);
        return skipRest(member);
      }
      const FieldPath path{kLayoutsPath, field->key};
      std::visit([&](auto pointer) { decodeField(member, layout.*pointer, path); }, field->member);
    });
  }

  // One overload per kind of field, chosen by the member's type.

  void decodeField(const Token& value, OptionalLayouts& layouts, const FieldPath& path) {
    std::size_t index = 0;
    decodeList(value, layouts, path, "list of layouts",
               [&](const Token& item, Layout& layout) { decodeLayout(item, layout, index++); });
  }

  // A value that stays absent until given: null leaves it as it was. A value
  // of the wrong kind leaves it given but empty, which is harmless: the type
  // error fails the load.
  template <class Value>
  void decodeField(const Token& value, std::optional<Value>& field, const FieldPath& path) {
    if (value.kind == TokenKind::kNull) return;
    if (!field) field.emplace();
    decodeField(value, *field, path);
  }

  void decodeField(const Token& value, OptionalList& list, const FieldPath& path) {
    decodeList(value, list, path, "list of strings",
               [&](const Token& item, std::string& text) { decodeField(item, text, path); });
  }

  void decodeField(const Token& value, std::string& field, const FieldPath& path) {
    if (value.kind == TokenKind::kString) {
      field.clear();
      appendStringLiteralText(field, lexer_.stringBody(value));
      return;
    }
    if (value.kind != TokenKind::kNull) typeError(value, path, "string");
    skipRest(value);
  }

  void decodeField(const Token& value, bool& field, const FieldPath& path) {
    if (value.kind == TokenKind::kTrue || value.kind == TokenKind::kFalse) {
      field = value.kind == TokenKind::kTrue;
    } else if (value.kind != TokenKind::kNull) {
      typeError(value, path, "bool");
      skipRest(value);
    }
  }

  void decodeField(const Token& value, std::int64_t& field, const FieldPath& path) {
    if (value.kind != TokenKind::kNumber) {
      if (value.kind != TokenKind::kNull) typeError(value, path, "int64");
      return skipRest(value);
    }
    const std::string_view literal = lexer_.span(value);
    // A fraction, an exponent or a value out of range is a type error.
    const ParsedInt64 parsed = parseDecimalInt64(literal, IntegerSigns::kMinusOnly);
    if (parsed.status == ParsedInt64::Status::kOk) {
      field = parsed.value;
    } else {
      typeError(value, path, "int64", literal);
    }
  }

  // Decodes a JSON list over `list`: null makes it absent; an array is
  // decoded element by element over the items already there, new items start
  // empty, and the list is then cut to the array's length.
  template <class Item, class DecodeItem>
  void decodeList(const Token& value, std::optional<std::vector<Item>>& list, const FieldPath& path,
                  std::string_view type, DecodeItem decodeItem) {
    if (value.kind == TokenKind::kNull) {
      list.reset();
      return;
    }
    if (value.kind != TokenKind::kBeginArray) {
      typeError(value, path, type);
      return skipRest(value);
    }
    if (!list) list.emplace();
    std::size_t count = 0;
    forEachElement([&](const Token& element) {
      if (count == list->size()) list->emplace_back();
      decodeItem(element, (*list)[count]);
      ++count;
    });
    list->resize(count);
  }

  // ---- Walking validated tokens -------------------------------------------

  // Calls onMember(rawKey, firstValueToken) for each member of the object
  // whose "{" was just read; onMember must consume the rest of the value.
  template <class OnMember>
  void forEachMember(OnMember onMember) {
    if (lexer_.next() == TokenKind::kEndObject) return;
    for (;;) {
      const std::string_view rawKey = lexer_.stringBody(lexer_.token());
      lexer_.next();  // :
      lexer_.next();
      onMember(rawKey, lexer_.token());
      if (lexer_.next() != TokenKind::kComma) return;  // }
      lexer_.next();
    }
  }

  // Calls onElement(firstToken) for each element of the array whose "[" was
  // just read; onElement must consume the rest of the element.
  template <class OnElement>
  void forEachElement(OnElement onElement) {
    if (lexer_.next() == TokenKind::kEndArray) return;
    for (;;) {
      onElement(lexer_.token());
      if (lexer_.next() != TokenKind::kComma) return;  // ]
      lexer_.next();
    }
  }

  // Consumes the rest of the value that starts with `first`: nothing for a
  // scalar; for a container, everything up to its closing bracket.
  void skipRest(const Token& first) {
    if (first.kind == TokenKind::kBeginObject || first.kind == TokenKind::kBeginArray) {
      lexer_.skipContainerRest();
    }
  }

  // ---- Unknown keys ----------------------------------------------------------

  // Lists a key that names no field, unless it is a free one: "comment", or
  // one that starts with "_". The key token is the one before the value's.
  void noteUnknownKey(std::string_view rawKey, std::optional<std::size_t> entry,
                      std::optional<std::size_t> layout = std::nullopt) {
    if (unknownKeys_ == nullptr) return;
    if (FoldedKey(rawKey).names(kCommentKey) || rawKey.starts_with('_')) return;
    std::string key;
    appendStringLiteralText(key, rawKey);
    // The key's literal body lies inside the text: its opening quote is
    // the character before it.
    const std::size_t offset = static_cast<std::size_t>(rawKey.data() - lexer_.text().data()) - 1;
    unknownKeys_->push_back(
        UnknownKey{std::move(key), entry, placeText(lexer_.text(), offset), layout});
  }

  // ---- Type errors -----------------------------------------------------------

  // Records "cannot decode <kind> into field <path> of type <type>" for the
  // value that starts with `value`, unless an earlier error is recorded.
  // `literal`, when given, follows the kind (numbers that are no int64).
  void typeError(const Token& value, const FieldPath& path, std::string_view type,
                 std::string_view literal = {}) {
    if (firstTypeError_) return;
    recordTypeError(value.start,
                    concat("cannot decode ", kindName(value.kind), literal.empty() ? "" : " ",
                           literal, " into field ", path.text(), " of type ", type));
  }

  // Keeps only the first type error met in document order.
  void recordTypeError(std::size_t offset, std::string message) {
    if (!firstTypeError_) firstTypeError_ = JsonError{std::move(message), offset};
  }

  json::Lexer lexer_;
  std::vector<UnknownKey>* unknownKeys_;  // null: not listed
  std::size_t entry_ = 0;                 // the position of the entry being decoded
  std::optional<JsonError> firstTypeError_;
};

}  // namespace

namespace {

Result<Startlets> decode(std::string_view text, std::vector<UnknownKey>* unknownKeys) {
  // Lines and columns are counted only here, once an error has happened.
  const auto placed = [&](const JsonError& error) {
    return Error{error.message + placeText(text, error.offset)};
  };
  if (std::optional<JsonError> syntaxError = findSyntaxError(text)) return placed(*syntaxError);
  Startlets config;
  if (std::optional<JsonError> typeError = Decoder(text, unknownKeys).run(config)) {
    return placed(*typeError);
  }
  return config;
}

// The edit distance of two keys, counting a swap of two neighbouring
// letters as one edit; both are short (a key of the table is at most
// kLongestKey long, and longer keys are not compared).
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

Result<Startlets> decodeStartlets(std::string_view text) { return decode(text, nullptr); }

Result<Startlets> decodeStartlets(std::string_view text, std::vector<UnknownKey>& unknownKeys) {
  return decode(text, &unknownKeys);
}

std::optional<std::string_view> likelyKey(std::string_view key, KeyScope scope) {
  if (key.size() > kLongestKey + 2) return std::nullopt;
  std::string folded;
  for (const char c : key)
    folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  std::vector<std::string_view> candidates{kCommentKey};
  switch (scope) {
    case KeyScope::topLevel:
      candidates.insert(candidates.end(), {kEntriesKey, kSettleKey, kHotkeyKey, kNotifyKey});
      break;
    case KeyScope::entry:
      for (const EntryField& field : kEntryFields) candidates.push_back(field.key);
      break;
    case KeyScope::layout:
      for (const LayoutField& field : kLayoutFields) candidates.push_back(field.key);
      break;
  }
  std::optional<std::string_view> best;
  std::size_t bestDistance = 3;  // more than two edits is another word
  for (const std::string_view candidate : candidates) {
    const std::size_t distance = editDistance(folded, candidate);
    // A short key two edits away is a guess, not a likely misspelling.
    if (distance < bestDistance && distance * 3 <= candidate.size()) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace startlets
