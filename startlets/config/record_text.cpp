// The record forms of the log: an entry with or without its field names,
// walking kEntryFields.
#include <type_traits>
#include <variant>

#include "startlets/config/records.hpp"
#include "startlets/text/format.hpp"

namespace startlets {
namespace {

// One overload per kind of Entry field, chosen by the member's type.
void appendFieldValue(TextBuilder& b, const std::string& value) { b << value; }
void appendFieldValue(TextBuilder& b, bool value) { b << boolText(value); }
void appendFieldValue(TextBuilder& b, std::int64_t value) { b << value; }
void appendFieldValue(TextBuilder& b, const OptionalList& value) { b << listText(value); }
void appendFieldValue(TextBuilder& b, const OptionalLayouts& value) { b << layoutsText(value); }

// Whether the field of `entry` differs from its default.
bool fieldSet(const Entry& entry, const EntryField& field) {
  const Entry defaults;
  return std::visit([&](auto member) { return entry.*member != defaults.*member; }, field.member);
}

// Whether any window field of `entry` differs from its default.
bool anyWindowFieldSet(const Entry& entry) {
  for (const EntryField& field : kEntryFields) {
    if (field.printing == FieldPrinting::kWindowField && fieldSet(entry, field)) return true;
  }
  return false;
}

// "{...}" with the entry's fields in declaration order, separated by single
// spaces, each preceded by its name and a colon when `withNames` is set. The
// window fields are left out while all of them are at their defaults, and
// each "when set" field while it is at its default.
std::string entryText(const Entry& entry, bool withNames) {
  const bool withWindowFields = anyWindowFieldSet(entry);
  TextBuilder b;
  b << '{';
  const char* separator = "";
  for (const EntryField& field : kEntryFields) {
    if (field.printing == FieldPrinting::kWindowField && !withWindowFields) continue;
    if (field.printing == FieldPrinting::kWhenSet && !fieldSet(entry, field)) continue;
    b << separator;
    if (withNames) b << field.name << ':';
    std::visit([&](auto member) { appendFieldValue(b, entry.*member); }, field.member);
    separator = " ";
  }
  b << '}';
  return std::move(b).str();
}

}  // namespace

std::string listText(const OptionalList& list) {
  return list ? listText(*list) : std::string("[]");
}

std::string layoutsText(const OptionalLayouts& layouts) {
  TextBuilder b;
  b << '[';
  const char* between = "";
  for (const Layout& layout : layouts.value_or(std::vector<Layout>{})) {
    b << between << '{';
    const char* separator = "";
    for (const LayoutField& field : kLayoutFields) {
      std::visit(
          [&](auto member) {
            const auto& value = layout.*member;
            if (!value) return;
            b << separator << field.name << ':';
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, OptionalList>) {
              b << listText(value);
            } else {
              b << *value;
            }
            separator = " ";
          },
          field.member);
    }
    b << '}';
    between = " ";
  }
  b << ']';
  return std::move(b).str();
}

std::string entryFieldsText(const Entry& entry) { return entryText(entry, true); }

std::string entryValuesText(const Entry& entry) { return entryText(entry, false); }

}  // namespace startlets
