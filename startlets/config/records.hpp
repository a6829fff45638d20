// The configuration records shared by every part of the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace startlets {

// A list that remembers whether the configuration gave it at all: nullopt
// when the key was missing or null, an (possibly empty) vector otherwise.
using OptionalList = std::optional<std::vector<std::string>>;

// One program to look after. Field order is the order of the log's record
// forms ("Startlet disabled: %+v" and the runner record).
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
  std::string WindowTitle;
  std::string WindowClass;
  std::int64_t WaitWindow = 0;
  std::int64_t Watch = 0;
  bool Children = false;

  bool operator==(const Entry&) const = default;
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
