/*
 * Builds the configuration text in one pass over the entries, taking the key order from
 * kEntryFields. For each field, fieldValue compares the entry's member with a default-constructed
 * Entry and returns either its JSON text or nothing, which drops the key. Strings, keys included,
 * go through jsonString and so through jsonEscaped, which deals with control characters and
 * malformed UTF-8. Nothing is kept between calls except the constant default entry.
 */
#include "startlets/config/config_writer.hpp"

#include <type_traits>
#include <variant>

#include "startlets/text/format.hpp"
#include "startlets/text/utf8.hpp"

namespace startlets {
namespace {

std::string listJson(const std::vector<std::string>& list) {
  std::string text = "[";
  for (const std::string& item : list) {
    // Longer than "[" means an item came before: even an empty string adds its two quotes.
    if (text.size() > 1) text += ", ";
    text += jsonString(item);
  }
  return text + "]";
}

std::string valueJson(const std::string& text) { return jsonString(text); }
std::string valueJson(std::int64_t number) { return concat(number); }
std::string valueJson(const std::vector<std::string>& list) { return listJson(list); }

// Each layout on one line, with the keys it gives.
std::string layoutsJson(const std::vector<Layout>& layouts) {
  TextBuilder out;
  out << '[';
  const char* between = "";
  for (const Layout& layout : layouts) {
    out << between << '{';
    const char* separator = "";
    forEachGivenField(layout, [&](const LayoutField& field, const auto& value) {
      out << separator << jsonString(field.key) << ": " << valueJson(value);
      separator = ", ";
    });
    out << '}';
    between = ", ";
  }
  out << ']';
  return std::move(out).str();
}

// The JSON text of one field's value, or nullopt when the field keeps its
// default and is left out.
std::optional<std::string> fieldValue(const Entry& entry, const EntryField& field) {
  // An entry names what it starts: its path, or the packaged app that
  // takes the path's place.
  const bool always = field.key == "name" || (field.key == "path" && entry.App.empty());
  static const Entry kDefaults;
  return std::visit(
      [&](auto member) -> std::optional<std::string> {
        const auto& value = entry.*member;
        // An optional that holds an empty list differs from an absent one, so it is written as [].
        // The dereferences below rely on absent lists having returned here, as `always` is set
        // only for name and path.
        if (!always && value == kDefaults.*member) return std::nullopt;
        using Value = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Value, std::string>) {
          return jsonString(value);
        } else if constexpr (std::is_same_v<Value, bool>) {
          return std::string(value ? "true" : "false");
        } else if constexpr (std::is_same_v<Value, std::int64_t>) {
          return concat(value);
        } else if constexpr (std::is_same_v<Value, OptionalList>) {
          return listJson(*value);
        } else {
          return layoutsJson(*value);
        }
      },
      field.member);
}

}  // namespace

std::string jsonString(std::string_view text) { return "\"" + jsonEscaped(text) + "\""; }

std::string jsonEscaped(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = readUtf8Char(text, pos);
    if (c.length == 0) {
      appendUtf8(out, U'\uFFFD');
      // The length is 0 here, so pos must be moved explicitly or the loop would never end.
      pos += encodedSurrogateAt(text, pos) ? 3 : 1;
      continue;
    }
    switch (c.codePoint) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c.codePoint < 0x20 || (c.codePoint >= 0x7F && c.codePoint <= 0x9F)) {
          out += "\\u";
          appendHex(out, c.codePoint, 4);
        } else {
          out.append(text.substr(pos, c.length));
        }
    }
    pos += c.length;
  }
  return out;
}

std::string writeConfiguration(const std::vector<CommentedEntry>& entries) {
  TextBuilder out;
  out << "{\n  \"$schema\": " << jsonString(kSchemaReference) << ",\n  \"entries\": [";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out << (i == 0 ? "\n" : ",\n") << "    {";
    // The separator goes before a key, not after it, so a skipped field leaves no stray comma and
    // the last key needs no special case.
    const char* separator = "\n";
    for (const EntryField& field : kEntryFields) {
      if (auto value = fieldValue(entries[i].entry, field)) {
        out << separator << "      " << jsonString(field.key) << ": " << *value;
        separator = ",\n";
      }
    }
    if (!entries[i].comment.empty()) {
      out << separator << "      \"comment\": " << jsonString(entries[i].comment);
    }
    out << "\n    }";
  }
  // Without entries the bracket closes on the same line, giving "entries": [].
  out << (entries.empty() ? "]\n}\n" : "\n  ]\n}\n");
  return std::move(out).str();
}

}  // namespace startlets
