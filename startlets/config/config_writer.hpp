// Writing a configuration file: JSON text that the decoder reads back into
// the same entries, for the commands that print a configuration.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "startlets/config/records.hpp"

namespace startlets {

// An entry and a note on it, written as its "comment" key (a key that the
// decoder ignores), for example where the entry came from.
struct CommentedEntry {
  Entry entry;
  std::string comment;  // empty: no "comment" key
};

// The "$schema" of a written file: the schema beside the program, where a
// file saved in the program's folder finds it.
inline constexpr std::string_view kSchemaReference = "./startlets.schema.json";

// `text` as a JSON string literal, quotes included: `"` and `\` get a
// backslash, control characters their short escape (\n, \t...) or \u00XX
// (DEL and the C1 controls, U+007F to U+009F, too, so that no terminal
// takes them for a command), everything else is kept as UTF-8. An unpaired
// surrogate in its three-byte form (as utf16ToUtf8 keeps one) becomes one
// U+FFFD, and so does each other byte that starts no well-formed sequence.
std::string jsonString(std::string_view text);

// The same without the quotes: the text as a JSON string holds it, for
// showing other programs' texts on one line and without control characters.
std::string jsonEscaped(std::string_view text);

// The whole file: an object with "$schema" (kSchemaReference) and
// "entries", one key per line, indented by two spaces. Each entry has its
// keys in the order of kEntryFields: "name" and "path" always, every other
// field only when it differs from its default (a list whenever it is
// present, even empty, since absent and empty differ), then "comment".
// Lists are written on one line. Ends with a line end.
std::string writeConfiguration(const std::vector<CommentedEntry>& entries);

}  // namespace startlets
