// Fuzz target for the configuration decoder. Besides crashes, leaks and
// hangs, it checks properties that every input must keep:
//  - decoding is deterministic;
//  - every error message has one of the three known forms;
//  - a decoded record holds well-formed text: written back out as JSON and
//    decoded again, it gives the same record;
//  - a syntactically valid text nested under an unknown key is skipped: the
//    configuration is empty (unless the extra level breaks the depth limit).
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "startlets/config/decode.hpp"
#include "startlets/text/format.hpp"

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

bool isSyntaxError(const std::string& message) {
  return message == "unexpected end of input" || startsWith(message, "invalid character '");
}

bool isTypeError(const std::string& message) { return startsWith(message, "cannot decode "); }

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
  if (!config.Entries) return "{\"entries\":null}";
  std::string out = "{\"entries\":[";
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

  if (!first.ok()) {
    const std::string& message = first.error().message;
    if (!isSyntaxError(message) && !isTypeError(message)) fail("unknown error form", message);
    if (isSyntaxError(message)) return 0;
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
