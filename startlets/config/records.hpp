// The configuration records shared by every part of the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace startlets {

// A list that remembers whether the configuration gave it at all: nullopt
// when the key was missing or null, an (possibly empty) vector otherwise.
using OptionalList = std::optional<std::vector<std::string>>;

// One item of an entry's "layouts": conditions on the monitors as they are,
// and the placement keys that apply while all of them hold. Each member is
// nullopt while the file does not give it, so that a layout that gives no
// condition or no placement key is told apart from one that gives 0 or "".
struct Layout {
  std::optional<std::int64_t> Monitors;  // how many monitors there are
  std::optional<std::string> Primary;    // the primary monitor's size, "2560x1440"
  std::optional<std::int64_t> Monitor;
  OptionalList Position;
  std::optional<std::string> WindowState;

  bool operator==(const Layout&) const = default;
};

// An entry's "layouts": nullopt when the file does not give it.
using OptionalLayouts = std::optional<std::vector<Layout>>;

// A Layout member: a number, a text or a list of texts, each absent until
// given.
using LayoutMember = std::variant<std::optional<std::int64_t> Layout::*,
                                  std::optional<std::string> Layout::*, OptionalList Layout::*>;

// One field of Layout: its JSON key (lower case; any case in a file), its
// name in the record forms, the member, and whether it is a condition (else
// a placement key).
struct LayoutField {
  std::string_view key;
  std::string_view name;
  LayoutMember member;
  bool condition = false;
};

// Every Layout field, in declaration order.
inline constexpr LayoutField kLayoutFields[] = {
    {"monitors", "Monitors", &Layout::Monitors, true},
    {"primary", "Primary", &Layout::Primary, true},
    {"monitor", "Monitor", &Layout::Monitor},
    {"position", "Position", &Layout::Position},
    {"windowstate", "WindowState", &Layout::WindowState},
};

// Calls visit(field, value) for each field that `layout` gives, in table
// order; `value` is the std::int64_t, std::string or list of texts given.
template <class Visit>
void forEachGivenField(const Layout& layout, Visit visit) {
  for (const LayoutField& field : kLayoutFields) {
    std::visit(
        [&](auto member) {
          if (const auto& value = layout.*member) visit(field, *value);
        },
        field.member);
  }
}

// One program to look after. Field order is the order of the log's record
// forms (entryFieldsText in "Startlet disabled: {Name:... Path:...}", and
// entryValuesText in the runner record). Every field has a row in
// kEntryFields below, which decoding, printing and the tests walk.
struct Entry {
  std::string Name;
  std::string Path;
  bool Disabled = false;
  std::string Procname;
  // false: the entry never adopts a running process; it always starts (or
  // opens) its program.
  bool Adopt = true;
  OptionalList Procs;
  std::string ProcsAction;
  OptionalList Flags;
  // Command-line text passed as written after the program (and a shortcut's
  // arguments), before the quoted flags.
  std::string Commandline;
  // false: %NAME% in path, flags, commandline and workdir stays as written.
  bool Expand = true;
  std::string Workdir;
  std::string Action;
  OptionalList ActionParams;
  std::int64_t ActionDelay = 0;
  std::string WindowTitle;
  std::string WindowClass;
  std::int64_t WaitWindow = 0;
  std::int64_t Watch = 0;
  bool Children = false;
  std::int64_t Monitor = 0;
  OptionalList Position;
  std::string WindowState;
  // Placements chosen by the monitors; the entry's own keys above apply
  // when none holds.
  OptionalLayouts Layouts;
  std::string StartState;
  OptionalList After;
  std::int64_t StartDelay = 0;
  OptionalList Computers;
  // The days of the week the entry runs on ("mon" ... "sun"); absent: every day.
  OptionalList Days;
  // "ac" or "battery": the power the entry runs on; empty: either.
  std::string Power;
  // A packaged app's Application User Model ID ("Family_hash!App"): the
  // entry starts that app instead of a path; empty: none.
  std::string App;
  // Conditions that must all hold before the entry adopts or starts its
  // program ("path:D:\\", "host:mail.example.com:993", "process:vpn.exe"),
  // and how long it waits for them, in milliseconds.
  OptionalList WaitFor;
  std::int64_t WaitForTimeout = 60000;

  bool operator==(const Entry&) const = default;
};

// An Entry member; its type tells how the field is decoded and printed:
// text, boolean, 64-bit integer, a list of texts that may be absent, or the
// list of layouts.
using EntryMember = std::variant<std::string Entry::*, bool Entry::*, std::int64_t Entry::*,
                                 OptionalList Entry::*, OptionalLayouts Entry::*>;

// When the record forms print a field: always; as a window field; or only
// when it differs from its default. The window fields are printed all
// together, after the others, when at least one of them differs from its
// default. Both rules keep an entry that uses none of these fields printing
// as it did before they existed.
enum class FieldPrinting : std::uint8_t { kAlways, kWindowField, kWhenSet };

// One field of Entry: its JSON key (lower case; a file may write it in any
// case), its name in the record form with field names ("Name:Editor"), the
// member, and when it is printed.
struct EntryField {
  std::string_view key;
  std::string_view name;
  EntryMember member;
  FieldPrinting printing = FieldPrinting::kAlways;
};

// Every Entry field, in declaration order. A new configuration key is one
// row here plus its member in Entry.
inline constexpr EntryField kEntryFields[] = {
    {"name", "Name", &Entry::Name},
    {"path", "Path", &Entry::Path},
    {"disabled", "Disabled", &Entry::Disabled},
    {"procname", "Procname", &Entry::Procname},
    {"adopt", "Adopt", &Entry::Adopt, FieldPrinting::kWhenSet},
    {"procs", "Procs", &Entry::Procs},
    {"procsaction", "ProcsAction", &Entry::ProcsAction},
    {"flags", "Flags", &Entry::Flags},
    {"commandline", "Commandline", &Entry::Commandline, FieldPrinting::kWhenSet},
    {"expand", "Expand", &Entry::Expand, FieldPrinting::kWhenSet},
    {"workdir", "Workdir", &Entry::Workdir},
    {"action", "Action", &Entry::Action},
    {"actionparams", "ActionParams", &Entry::ActionParams},
    {"actiondelay", "ActionDelay", &Entry::ActionDelay},
    {"windowtitle", "WindowTitle", &Entry::WindowTitle, FieldPrinting::kWindowField},
    {"windowclass", "WindowClass", &Entry::WindowClass, FieldPrinting::kWindowField},
    {"waitwindow", "WaitWindow", &Entry::WaitWindow, FieldPrinting::kWindowField},
    {"watch", "Watch", &Entry::Watch, FieldPrinting::kWindowField},
    {"children", "Children", &Entry::Children, FieldPrinting::kWindowField},
    {"monitor", "Monitor", &Entry::Monitor, FieldPrinting::kWhenSet},
    {"position", "Position", &Entry::Position, FieldPrinting::kWhenSet},
    {"windowstate", "WindowState", &Entry::WindowState, FieldPrinting::kWhenSet},
    {"layouts", "Layouts", &Entry::Layouts, FieldPrinting::kWhenSet},
    {"startstate", "StartState", &Entry::StartState, FieldPrinting::kWhenSet},
    {"after", "After", &Entry::After, FieldPrinting::kWhenSet},
    {"startdelay", "StartDelay", &Entry::StartDelay, FieldPrinting::kWhenSet},
    {"computers", "Computers", &Entry::Computers, FieldPrinting::kWhenSet},
    {"days", "Days", &Entry::Days, FieldPrinting::kWhenSet},
    {"power", "Power", &Entry::Power, FieldPrinting::kWhenSet},
    {"app", "App", &Entry::App, FieldPrinting::kWhenSet},
    {"waitfor", "WaitFor", &Entry::WaitFor, FieldPrinting::kWhenSet},
    {"waitfortimeout", "WaitForTimeout", &Entry::WaitForTimeout, FieldPrinting::kWhenSet},
};

// The whole configuration file.
struct Startlets {
  std::optional<std::vector<Entry>> Entries;
  // How long the monitors must stay the same before windows are put back,
  // in milliseconds; nullopt when not given.
  std::optional<std::int64_t> Settle;
  // The hot key that puts windows back, as written ("Ctrl+Alt+L").
  std::optional<std::string> Hotkey;
  // When the windowless program shows a notice after a run: "errors",
  // "always" or "never", as written; nullopt when not given.
  std::optional<std::string> Notify;

  bool operator==(const Startlets&) const = default;
};

// One pending post-launch action on one process; an empty Action means the
// entry's own Action applies.
struct ProcAction {
  std::string Action;
  std::uint32_t PID = 0;

  bool operator==(const ProcAction&) const = default;
};

// ---- The record forms of the log (record_text.cpp) ----

// "[a b c]": items separated by single spaces; "[]" when absent or empty.
std::string listText(const OptionalList& list);

// "[{Monitors:2 Primary:1920x1080 Monitor:2}]": each layout with the fields
// it gives; "[]" when absent or empty.
std::string layoutsText(const OptionalLayouts& layouts);

// "{Name:Editor Path:C:/x.exe Disabled:true ... ActionDelay:0}": the fields
// of kEntryFields in order, the window fields (WindowTitle ... Children) only
// when one of them is set, and each "when set" field only when it is set.
std::string entryFieldsText(const Entry& entry);

// "{Editor C:/x.exe true ... 0}": the same values without names.
std::string entryValuesText(const Entry& entry);

}  // namespace startlets
