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

// One program to look after. Field order is the order of the log's record
// forms ("Startlet disabled: %+v" and the runner record). Every field has a
// row in kEntryFields below, which decoding, printing and the tests walk.
struct Entry {
  std::string Name;
  std::string Path;
  bool Disabled = false;
  std::string Procname;
  OptionalList Procs;
  std::string ProcsAction;
  OptionalList Flags;
  std::string Workdir;
  std::string Action;
  OptionalList ActionParams;
  std::int64_t ActionDelay = 0;

  bool operator==(const Entry&) const = default;
};

// An Entry member; its type tells how the field is decoded and printed:
// text, boolean, 64-bit integer, or a list of texts that may be absent.
using EntryMember =
    std::variant<std::string Entry::*, bool Entry::*, std::int64_t Entry::*, OptionalList Entry::*>;

// One field of Entry: its JSON key (lower case; a file may write it in any
// case), its name in the "%+v" record form, and the member.
struct EntryField {
  std::string_view key;
  std::string_view name;
  EntryMember member;
};

// Every Entry field, in declaration order. A new configuration key is one
// row here plus its member in Entry.
inline constexpr EntryField kEntryFields[] = {
    {"name", "Name", &Entry::Name},
    {"path", "Path", &Entry::Path},
    {"disabled", "Disabled", &Entry::Disabled},
    {"procname", "Procname", &Entry::Procname},
    {"procs", "Procs", &Entry::Procs},
    {"procsaction", "ProcsAction", &Entry::ProcsAction},
    {"flags", "Flags", &Entry::Flags},
    {"workdir", "Workdir", &Entry::Workdir},
    {"action", "Action", &Entry::Action},
    {"actionparams", "ActionParams", &Entry::ActionParams},
    {"actiondelay", "ActionDelay", &Entry::ActionDelay},
};

// The whole configuration file.
struct Startlets {
  std::optional<std::vector<Entry>> Entries;

  bool operator==(const Startlets&) const = default;
};

// One pending post-launch action on one process; an empty Action means the
// entry's own Action applies.
struct ProcAction {
  std::string Action;
  std::uint32_t PID = 0;

  bool operator==(const ProcAction&) const = default;
};

}  // namespace startlets
