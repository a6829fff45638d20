// The checked plan of each entry: every value of an entry that decides what
// a run does, read and checked once, before any runner starts. The runners,
// --check and later re-applies of the layout work from the plan; nothing
// downstream reads an entry's text values again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "startlets/config/decode.hpp"
#include "startlets/config/records.hpp"
#include "startlets/desktop/monitor_set.hpp"
#include "startlets/desktop/placement.hpp"
#include "startlets/result.hpp"
#include "startlets/desktop/click_offset.hpp"
#include "startlets/run/entry_conditions.hpp"
#include "startlets/run/start_order.hpp"
#include "startlets/run/wait_conditions.hpp"
#include "startlets/desktop/window_actions.hpp"

namespace startlets {

// An action name of the entry ("action" or "procsaction") as read once.
struct ActionPlan {
  std::string name;                      // as written; empty when not given
  const WindowAction* action = nullptr;  // null: no such action ("Nothing to do")
  // The click offset for an action that takes one, or why "actionparams"
  // gives none; an action that takes no offset has {0, 0}. A failure is not
  // an error at start-up: the run reports it where the action would act.
  Result<ClickOffset, ClickOffsetError> offset = ClickOffset{};

  // Whether a run would do what the name says: the action exists and its
  // parameters can be read. An empty name is fine (nothing to do).
  bool wouldFail() const { return !name.empty() && (!action || !offset); }
};

// One of the entry's "layouts" as read once: its conditions (each nullopt
// when not given) and its placement.
struct LayoutPlan {
  std::optional<std::size_t> monitors;
  std::optional<MonitorSize> primary;
  PlacementRequest placement;
  OptionalList position;  // as written, for --check

  // Whether every condition it gives holds for the monitor set.
  bool holdsFor(const MonitorSet& set) const {
    return (!monitors || *monitors == set.count) && (!primary || *primary == set.primary);
  }
};

struct EntryPlan {
  Entry entry;  // as written in the file
  PlacementRequest placement;
  // The show state a started program is asked to take; nullopt: the
  // system's default (or the shortcut's).
  std::optional<std::uint16_t> startShow;
  ActionPlan action;       // "action"
  ActionPlan procsAction;  // "procsaction"; an empty name means the entry's action
  // The positions of the entries it waits for ("after").
  std::vector<std::size_t> after;
  // "layouts", in file order; the first that holds wins over `placement`.
  std::vector<LayoutPlan> layouts;
  // "days" and "power".
  EntryConditions conditions;
  // "waitfor" and "waitfortimeout".
  WaitPlan waitFor;

  // The action that applies to a process listed with the record action
  // `recordAction` (empty: the entry's own).
  const ActionPlan& actionFor(const std::string& recordAction) const {
    return recordAction.empty() ? action : procsAction;
  }
  // The position (from 0) of the first layout whose conditions all hold for
  // `monitors`; nullopt when none does (or the entry gives none).
  std::optional<std::size_t> layoutFor(const std::vector<MonitorInfo>& monitors) const;
  // The placement for the monitors as they are: the first layout that holds,
  // else the entry's own keys.
  const PlacementRequest& placementFor(const std::vector<MonitorInfo>& monitors) const;
  // Whether the entry's windows are placed on some monitor set: by its own
  // keys or by a layout.
  bool places() const;
};

// Reads and checks every entry's values (disabled entries' too, so that a
// file does not hold a fault that only shows when an entry is switched on),
// in file order. The error is the first entry's fault, as
// "entry <N> '<name>': <key>: <what is wrong>" (contradictory keys name both
// keys; a layout's fault is "entry <N> '<name>': layout <L>: <key>: ..."),
// with control characters of the file's values shown escaped.
// `unknownKeys` are the decoder's: a key inside a layout that names nothing
// is a fault (it would be a condition that silently never counts), while
// those elsewhere are left to --check's warnings.
Result<std::vector<EntryPlan>> planEntries(const std::vector<Entry>& entries,
                                           const StartOrder& order,
                                           const std::vector<UnknownKey>& unknownKeys);

// The reasons a run of the entry would not do what its file says although
// the file is valid: an unknown action, or a click offset that cannot be
// read. Empty when none. (Whether its program can start is the launch
// plan's to say.)
std::vector<std::string> actionFaults(const EntryPlan& plan);

}  // namespace startlets
