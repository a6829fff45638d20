// Fuzz target for the configuration decoder. Besides crashes, leaks and
// hangs, it checks properties that every input must keep:
//  - decoding is deterministic;
//  - every error message has one of the known forms and ends with its place,
//    " at line L, column C", which holds what the message names: the quoted
//    character of a syntax error, the end of the text for an early end, the
//    first character of a value of the named kind for a type error;
//  - a decoded record holds well-formed text: written back out as JSON and
//    decoded again, it gives the same record;
//  - a syntactically valid text nested under an unknown key is skipped: the
//    configuration is empty (unless the extra level breaks the depth limit).
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "startlets/config/decode.hpp"
#include "startlets/config/string_literal.hpp"
#include "startlets/text/format.hpp"
#include "startlets/text/utf8.hpp"

namespace {

using startlets::Entry;
using startlets::EntryField;
using startlets::OptionalList;
using startlets::Result;
using startlets::Startlets;

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "config_fuzz: %s: %.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

constexpr std::string_view kUtf16Message =
    "the file is UTF-16 (it starts with a UTF-16 byte-order mark); save it as UTF-8";

// A message split into its text and the place it ends with.
struct PlacedMessage {
  std::string_view body;
  std::size_t line = 0;
  std::size_t column = 0;
};

// Reads the decimal number at the start of `text`, which must be followed by
// `after`; nullopt when it is not there.
std::optional<std::size_t> numberBefore(std::string_view& text, std::string_view after) {
  std::size_t value = 0, digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits < 12) {
    value = value * 10 + static_cast<std::size_t>(text[digits] - '0');
    ++digits;
  }
  if (digits == 0 || text.substr(digits, after.size()) != after) return std::nullopt;
  text.remove_prefix(digits + after.size());
  return value;
}

std::optional<PlacedMessage> splitPlace(std::string_view message) {
  const std::size_t at = message.rfind(" at line ");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = message.substr(at + 9);
  const std::optional<std::size_t> line = numberBefore(rest, ", column ");
  if (!line) return std::nullopt;
  const std::optional<std::size_t> column = numberBefore(rest, "");
  if (!column || !rest.empty() || *line == 0 || *column == 0) return std::nullopt;
  return PlacedMessage{message.substr(0, at), *line, *column};
}

// The byte offset of a line and column, counted here on their own terms:
// lines after each "\n", then one character (a well-formed UTF-8 sequence,
// or else one byte) a column. nullopt when the text has no such place.
std::optional<std::size_t> offsetOf(std::string_view text, std::size_t line, std::size_t column) {
  std::size_t pos = 0;
  for (std::size_t i = 1; i < line; ++i) {
    pos = text.find('\n', pos);
    if (pos == std::string_view::npos) return std::nullopt;
    ++pos;
  }
  for (std::size_t i = 1; i < column; ++i) {
    if (pos >= text.size() || text[pos] == '\n') return std::nullopt;
    const std::size_t length = startlets::readUtf8Char(text, pos).length;
    pos += length == 0 ? 1 : length;
  }
  return pos;
}

bool isSyntaxError(std::string_view body) {
  return body == "unexpected end of input" || body == kUtf16Message ||
         startsWith(body, "invalid character '");
}

bool isTypeError(std::string_view body) { return startsWith(body, "cannot decode "); }

// Whether the place of an error holds what its message names.
bool placeFits(std::string_view text, const PlacedMessage& error, std::size_t offset) {
  if (error.body == "unexpected end of input") return offset == text.size();
  if (error.body == kUtf16Message) return offset == 0;
  if (offset >= text.size()) return false;
  if (startsWith(error.body, "invalid character '")) {
    const std::string quoted = startlets::quoteCharForMessage(text, offset);
    return error.body.substr(18, quoted.size()) == quoted;
  }
  // "cannot decode <kind>...": the value starts with the kind's character.
  const std::string_view kind = error.body.substr(14);
  const char first = text[offset];
  if (startsWith(kind, "object")) return first == '{';
  if (startsWith(kind, "array")) return first == '[';
  if (startsWith(kind, "string")) return first == '"';
  if (startsWith(kind, "bool")) return first == 't' || first == 'f';
  if (startsWith(kind, "number")) return first == '-' || (first >= '0' && first <= '9');
  return false;
}

bool sameResult(const Result<Startlets>& a, const Result<Startlets>& b) {
  if (a.ok() != b.ok()) return false;
  return a.ok() ? a.value() == b.value() : a.error().message == b.error().message;
}

// ---- Writing a record back out as JSON ---------------------------------------

void appendString(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u";
      startlets::appendHex(out, byte, 4);
    } else {
      out += c;  // bytes >= 0x80 as they are: they must already be UTF-8
    }
  }
  out += '"';
}

void appendList(std::string& out, const OptionalList& list) {
  if (!list) {
    out += "null";
    return;
  }
  out += '[';
  for (std::size_t i = 0; i < list->size(); ++i) {
    if (i != 0) out += ',';
    appendString(out, (*list)[i]);
  }
  out += ']';
}

// One overload per kind of Entry field, chosen by the member's type.
void appendValue(std::string& out, const std::string& text) { appendString(out, text); }
void appendValue(std::string& out, bool value) { out += value ? "true" : "false"; }
void appendValue(std::string& out, std::int64_t value) { out += std::to_string(value); }
void appendValue(std::string& out, const OptionalList& list) { appendList(out, list); }
void appendValue(std::string& out, const std::vector<std::string>& list) { appendList(out, list); }

// A layout's fields, each only when given: an absent one stays absent.
void appendLayouts(std::string& out, const startlets::OptionalLayouts& layouts) {
  if (!layouts) {
    out += "null";
    return;
  }
  out += '[';
  for (std::size_t i = 0; i < layouts->size(); ++i) {
    if (i != 0) out += ',';
    char separator = '{';
    startlets::forEachGivenField((*layouts)[i],
                                 [&](const startlets::LayoutField& field, const auto& value) {
                                   out += separator;
                                   appendString(out, std::string(field.key));
                                   out += ':';
                                   appendValue(out, value);
                                   separator = ',';
                                 });
    if (separator == '{') out += '{';
    out += '}';
  }
  out += ']';
}
void appendValue(std::string& out, const startlets::OptionalLayouts& layouts) {
  appendLayouts(out, layouts);
}

// Every field of the table, so that a new key is fuzzed without changes here.
// Every other key is written in upper case, which must decode the same.
void appendEntry(std::string& out, const Entry& entry) {
  char separator = '{';
  bool upper = false;
  for (const EntryField& field : startlets::kEntryFields) {
    out += separator;
    out += '"';
    for (const char c : field.key)
      out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    out += "\":";
    std::visit([&](auto member) { appendValue(out, entry.*member); }, field.member);
    separator = ',';
    upper = !upper;
  }
  out += '}';
}

std::string encode(const Startlets& config) {
  std::string out = "{";
  if (config.Settle) out += "\"settle\":" + std::to_string(*config.Settle) + ",";
  if (config.Hotkey) {
    out += "\"HOTKEY\":";
    appendString(out, *config.Hotkey);
    out += ',';
  }
  if (config.Notify) {
    out += "\"Notify\":";
    appendString(out, *config.Notify);
    out += ',';
  }
  if (!config.Entries) return out + "\"entries\":null}";
  out += "\"entries\":[";
  for (std::size_t i = 0; i < config.Entries->size(); ++i) {
    if (i != 0) out += ',';
    appendEntry(out, (*config.Entries)[i]);
  }
  return out + "]}";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Result<Startlets> first = startlets::decodeStartlets(text);
  if (!sameResult(first, startlets::decodeStartlets(text))) fail("not deterministic", text);
  // Listing the unknown keys changes nothing of the result, and each key is
  // placed where the text has it.
  std::vector<startlets::UnknownKey> unknownKeys;
  if (!sameResult(first, startlets::decodeStartlets(text, unknownKeys))) {
    fail("listing unknown keys changes the result", text);
  }
  for (const startlets::UnknownKey& unknown : unknownKeys) {
    (void)startlets::likelyKey(unknown.key, !unknown.entry   ? startlets::KeyScope::topLevel
                                            : unknown.layout ? startlets::KeyScope::layout
                                                             : startlets::KeyScope::entry);
    const std::string message = "key" + unknown.place;
    const std::optional<PlacedMessage> placed = splitPlace(message);
    if (!placed || !offsetOf(text, placed->line, placed->column)) {
      fail("unknown key placed wrongly", unknown.place);
    }
  }

  if (!first.ok()) {
    const std::string& message = first.error().message;
    const std::optional<PlacedMessage> error = splitPlace(message);
    if (!error) fail("error without its place", message);
    if (!isSyntaxError(error->body) && !isTypeError(error->body)) {
      fail("unknown error form", message);
    }
    const std::optional<std::size_t> offset = offsetOf(text, error->line, error->column);
    if (!offset || !placeFits(text, *error, *offset)) fail("error placed wrongly", message);
    if (isSyntaxError(error->body)) return 0;
  } else {
    const std::string written = encode(first.value());
    const Result<Startlets> again = startlets::decodeStartlets(written);
    if (!again.ok()) fail("written record does not decode", again.error().message);
    if (!(again.value() == first.value())) fail("written record decodes differently", written);
  }

  // The text is valid JSON here (it decoded, or failed only on types).
  const Result<Startlets> wrapped =
      startlets::decodeStartlets("{\"unknown\":" + std::string(text) + "}");
  if (wrapped.ok()) {
    if (!(wrapped.value() == Startlets{})) fail("unknown key was decoded", text);
  } else if (!startsWith(wrapped.error().message, "invalid character '") ||
             wrapped.error().message.find("exceeding the maximum nesting depth") ==
                 std::string::npos) {
    fail("unknown key holding valid JSON failed", wrapped.error().message);
  }
  return 0;
}
